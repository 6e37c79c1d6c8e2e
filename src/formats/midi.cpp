#include "formats/midi.h"

#include <array>

#include "formats/byte_fields.h"

namespace zephran {

namespace {

// Only the lowest byte of the big-endian header length is read: a standard header holds 6.
constexpr std::int64_t HeaderLengthLowByteOffset = 7;
constexpr std::int64_t ChunkHeaderSize = 8;  // the id and the big-endian length
constexpr std::int64_t ChunkLengthOffset = 4;
constexpr std::array<std::uint8_t, 4> TrackChunkId = {'M', 'T', 'r', 'k'};

}  // namespace

// The walk cannot run forever: every track chunk moves the offset on by at least 8 bytes, and
// the walk stops once the offset reaches the end of the scanned file. The offset is 64-bit, so
// no length (at most 2^32 - 1) can wrap it back.
std::optional<std::int64_t> MeasureMidi(const OffsetReader& readAt, std::int64_t room) {
  HeaderBytes<1> headerLength;
  if (readAt(HeaderLengthLowByteOffset, headerLength.Span())) return std::nullopt;
  std::int64_t offset = std::int64_t{headerLength.U8<0>()} + ChunkHeaderSize;
  HeaderBytes<4> id;
  if (readAt(offset, id.Span())) return std::nullopt;
  while (id.Bytes == TrackChunkId) {
    HeaderBytes<4> length;
    if (readAt(offset + ChunkLengthOffset, length.Span())) return std::nullopt;
    offset += ChunkHeaderSize + std::int64_t{length.Be32<0>()};
    if (offset >= room) break;  // the last track reaches the end of the scanned file
    if (readAt(offset, id.Span())) return std::nullopt;
  }
  if (offset > room) return std::nullopt;
  return offset;
}

// The end of the scanned file is the FileSizeSnapshot, for the walk's end test as for the fit
// test: both then judge against one size, read at the start of this pass, and the walk never
// asks a file whose size cannot be read.
Recognised RecogniseMidi(const Hit& hit) {
  const auto size = MeasureMidi(hit.ReadAt, hit.Room);
  if (!size) return Dropped();
  return Accepted({.Size = *size});
}

}  // namespace zephran
