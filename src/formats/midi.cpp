#include "formats/midi.h"

#include <array>
#include <vector>

#include "formats/byte_fields.h"

namespace zephran {

namespace {

// Only the lowest byte of the big-endian header length is read: a standard header holds 6.
constexpr std::int64_t HeaderLengthLowByteOffset = 7;
constexpr std::int64_t ChunkHeaderSize = 8;  // the id and the big-endian length
constexpr std::int64_t ChunkLengthOffset = 4;
constexpr std::array<std::uint8_t, 4> TrackChunkId = {'M', 'T', 'r', 'k'};

// The walk from the chunk at `offset`: the offset before the first chunk that is no track, or
// where the last track reaches the end of the scanned file; nullopt for a short read. Hits
// whose chains join (a track whose data holds another header) share the rest of the walk.
ChainMemo::Outcome WalkTracks(const OffsetReader& readAt, std::int64_t offset, std::int64_t room,
                              ChainMemo::View chains) {
  std::vector<std::int64_t> passed;
  ChainMemo::Outcome end;
  for (int chunk = 0;; ++chunk) {
    if (const auto known = chains.Find(offset)) {
      end = *known;
      break;
    }
    if (chunk % ChainMemo::RememberEvery == 0) passed.push_back(offset);
    HeaderBytes<4> id;
    HeaderBytes<4> length;
    if (readAt(offset, id.Span())) break;
    if (id.Bytes != TrackChunkId) {
      end = offset;
      break;
    }
    if (readAt(offset + ChunkLengthOffset, length.Span())) break;
    offset += ChunkHeaderSize + std::int64_t{length.Be32<0>()};
    if (offset >= room) {
      end = offset;  // the last track reaches the end of the scanned file
      break;
    }
  }
  for (const std::int64_t chunk : passed) chains.Remember(chunk, end);
  return end;
}

}  // namespace

// The walk cannot run forever: every track chunk moves the offset on by at least 8 bytes, and
// the walk stops once the offset reaches the end of the scanned file. The offset is 64-bit, so
// no length (at most 2^32 - 1) can wrap it back.
std::optional<std::int64_t> MeasureMidi(const OffsetReader& readAt, std::int64_t room,
                                        ChainMemo::View chains) {
  HeaderBytes<1> headerLength;
  if (readAt(HeaderLengthLowByteOffset, headerLength.Span())) return std::nullopt;
  const std::optional<std::int64_t> end =
      WalkTracks(readAt, std::int64_t{headerLength.U8<0>()} + ChunkHeaderSize, room, chains);
  if (!end || *end > room) return std::nullopt;
  return end;
}

// The end of the scanned file is the FileSizeSnapshot, for the walk's end test as for the fit
// test: both then judge against one size, read at the start of this pass, and the walk never
// asks a file whose size cannot be read.
Recognised RecogniseMidi(const Hit& hit) {
  const auto size = MeasureMidi(hit.ReadAt, hit.Room, hit.Chains);
  if (!size) return Dropped();
  return Accepted({.Size = *size});
}

}  // namespace zephran
