#include "deep/inflater.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>

namespace zephran {

namespace {

constexpr std::size_t BufferSize = std::size_t{64} * 1024;
// The first read of a stream is this short, and each next one twice as long up to the buffer:
// most hits are no stream, and zlib tells so within the first few bytes.
constexpr std::size_t FirstReadSize = 64;
constexpr int RawDeflate = -15;  // no zlib or gzip wrapper: the containers are read here

}  // namespace

struct Inflater::State {
  z_stream Stream{};
  bool Ready = false;
  std::array<std::uint8_t, BufferSize> In{};
  std::array<std::uint8_t, BufferSize> Out{};
};

Inflater::Inflater() : State_(std::make_unique<State>()) {
  State_->Ready = inflateInit2(&State_->Stream, RawDeflate) == Z_OK;
}

Inflater::~Inflater() {
  if (State_->Ready) inflateEnd(&State_->Stream);
}

Inflated Inflater::Inflate(const OffsetReader& readAt, std::int64_t from, std::int64_t room,
                           const InflateSink& sink, std::uint64_t limit) {
  Inflated result{.DataEnd = from,
                  .Crc = static_cast<std::uint32_t>(crc32(0, Z_NULL, 0)),
                  .Adler = static_cast<std::uint32_t>(adler32(0, Z_NULL, 0))};
  if (!State_->Ready || inflateReset(&State_->Stream) != Z_OK) return result;
  z_stream& stream = State_->Stream;
  stream.avail_in = 0;
  std::int64_t readTo = from;  // the bytes before it have been handed to zlib
  std::size_t readSize = FirstReadSize;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (stream.avail_in == 0) {
      const auto length = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(readSize), room - readTo));
      readSize = std::min(2 * readSize, BufferSize);
      if (length == 0 || readAt(readTo, std::span(State_->In).first(length))) return result;
      stream.next_in = State_->In.data();
      stream.avail_in = static_cast<uInt>(length);
      readTo += static_cast<std::int64_t>(length);
      result.Read = readTo - from;
    }
    stream.next_out = State_->Out.data();
    stream.avail_out = static_cast<uInt>(BufferSize);
    status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_BUF_ERROR && stream.avail_in == 0) status = Z_OK;  // wants more input
    if (status != Z_OK && status != Z_STREAM_END) return result;       // no deflate data
    const std::size_t produced = BufferSize - stream.avail_out;
    const std::span<const std::uint8_t> bytes(State_->Out.data(), produced);
    result.Size += produced;
    if (result.Size > limit) {
      result.End = InflateEnd::TooLarge;
      return result;
    }
    result.Crc = static_cast<std::uint32_t>(crc32(result.Crc, bytes.data(), bytes.size()));
    result.Adler = static_cast<std::uint32_t>(adler32(result.Adler, bytes.data(), bytes.size()));
    if (produced > 0 && !sink(bytes)) {
      result.End = InflateEnd::SinkFailed;
      return result;
    }
  }
  result.DataEnd = readTo - static_cast<std::int64_t>(stream.avail_in);
  stream.avail_in = 0;
  result.End = InflateEnd::Complete;
  return result;
}

bool Inflater::MayBeginDeflate(std::span<const std::uint8_t> first) {
  if (!State_->Ready || inflateReset(&State_->Stream) != Z_OK) return true;
  z_stream& stream = State_->Stream;
  // zlib reads its input but does not write to it.
  stream.next_in = const_cast<Bytef*>(first.data());  // NOLINT(*-const-cast)
  stream.avail_in = static_cast<uInt>(first.size());
  // A few buffers of output are enough to tell: long runs of a byte are real streams.
  for (int round = 0; round < 4 && stream.avail_in > 0; ++round) {
    stream.next_out = State_->Out.data();
    stream.avail_out = static_cast<uInt>(State_->Out.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_STREAM_END) break;
    if (status != Z_OK && status != Z_BUF_ERROR) {
      stream.avail_in = 0;
      return false;
    }
  }
  stream.avail_in = 0;
  return true;
}

}  // namespace zephran
