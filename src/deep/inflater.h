// Inflates the deflate data of a stream into a sink, counting the CRC-32 and Adler-32 of what
// it gives, within limits on the inflated size.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "formats/offset_reader.h"

namespace zephran {

enum class InflateEnd {
  Complete,    // the deflate data ended where they say
  NoDeflate,   // the bytes are no deflate data, or run past the end of the file
  TooLarge,    // the inflated bytes passed the limit
  SinkFailed,  // the sink took fewer bytes than it was given
};

struct Inflated {
  InflateEnd End = InflateEnd::NoDeflate;
  std::int64_t DataEnd = 0;  // after the last byte of deflate data read
  std::int64_t Read = 0;     // bytes of deflate data handed to zlib, whatever the end
  std::uint64_t Size = 0;    // bytes inflated (and handed to the sink)
  std::uint32_t Crc = 0;
  std::uint32_t Adler = 0;
};

// Takes the next inflated bytes; false when it could not keep them all.
using InflateSink = std::function<bool(std::span<const std::uint8_t>)>;

// One zlib inflater and its buffers, reused from stream to stream.
class Inflater {
 public:
  Inflater();
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Inflates the deflate data from `from` of `readAt` (which has `room` bytes) into `sink`,
  // stopping with TooLarge as soon as more than `limit` bytes have come out.
  Inflated Inflate(const OffsetReader& readAt, std::int64_t from, std::int64_t room,
                   const InflateSink& sink, std::uint64_t limit);

  // Whether the first bytes of some deflate data may begin a stream: false when zlib finds them
  // to be no deflate data, true when they inflate without fault as far as they go.
  bool MayBeginDeflate(std::span<const std::uint8_t> first);

 private:
  struct State;
  std::unique_ptr<State> State_;
};

}  // namespace zephran
