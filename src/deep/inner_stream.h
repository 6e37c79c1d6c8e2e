// A compressed stream at a hit, inflated and checked: what /DEEP hands the scan as an inner file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "deep/inflater.h"
#include "deep/stream_header.h"
#include "formats/offset_reader.h"

namespace zephran {

// No inner file is larger than this, nor larger than this many times its compressed bytes.
inline constexpr std::uint64_t MaxInnerFileSize = std::uint64_t{4} << 30;
inline constexpr std::uint64_t MaxInflationRatio = 1000;

enum class StreamVerdict {
  Inflated,    // a whole stream whose checks hold: its bytes went to the sink
  NoStream,    // nothing there inflates to a checked end
  TooLarge,    // a stream whose inflated bytes pass the limits; not looked into
  SinkFailed,  // the sink could not keep the inflated bytes
};

struct InnerStream {
  StreamVerdict Verdict = StreamVerdict::NoStream;
  StreamHeader Header;     // for every verdict but NoStream
  std::int64_t End = 0;    // Inflated: the offset after the stream's last byte
  std::uint64_t Size = 0;  // Inflated: the bytes it inflated to
  std::int64_t Read = 0;   // the deflate bytes the attempt read, for every verdict
};

// The stream that begins at offset 0 of `readAt`, with `room` bytes to the end of the scanned
// file, inflated into `sink`. `budget` is how many more inflated bytes the outermost file's
// streams may give; the stream gets no more than that, 4 GiB, and 1,000 times its compressed
// bytes.
InnerStream InflateStreamAt(Inflater& inflater, const OffsetReader& readAt, std::int64_t room,
                            const InflateSink& sink, std::uint64_t budget);

// A quick look at bytes already in memory, for the search: false when `ahead` (the bytes from
// a hit on, as far as they are at hand) surely begins no stream, its header or the first bytes
// of its deflate data not holding up; true when it may.
bool MayBeginStream(Inflater& inflater, std::span<const std::uint8_t> ahead);

}  // namespace zephran
