#include "formats/midi.h"

#include <algorithm>
#include <array>
#include <iterator>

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
  using Link = ChainMemo::Link;
  return chains.Walk(offset, [&readAt, room](std::int64_t chunk) {
    HeaderBytes<4> id;
    HeaderBytes<4> length;
    if (readAt(chunk, id.Span())) return Link::ShortRead();
    if (id.Bytes != TrackChunkId) return Link::EndsAt(chunk);
    if (readAt(chunk + ChunkLengthOffset, length.Span())) return Link::ShortRead();
    const std::int64_t next = chunk + ChunkHeaderSize + std::int64_t{length.Be32<0>()};
    // The last track reaches the end of the scanned file.
    return next >= room ? Link::EndsAt(next) : Link::To(next);
  });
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
  return AcceptedSize(MeasureMidi(hit.ReadAt, hit.Room, hit.Chains));
}

namespace {

// The header chunk: "MThd", its 32-bit length, format, track count and time division.
using MidiHeader = HeaderBytes<14>;
constexpr std::uint32_t StandardHeaderLength = 6;
constexpr std::uint16_t MaxFormat = 2;
constexpr std::uint16_t SmptePrefix = 0x8000;
// The high byte of an SMPTE division: -24, -25, -29 or -30 frames per second.
constexpr std::uint8_t SmpteRates[] = {0xE8, 0xE7, 0xE3, 0xE2};

bool DivisionHoldsUp(std::uint16_t division) {
  if (division == 0) return false;
  if (!(division & SmptePrefix)) return true;
  const auto rate = static_cast<std::uint8_t>(division >> 8);
  return std::find(std::begin(SmpteRates), std::end(SmpteRates), rate) != std::end(SmpteRates) &&
         (division & 0xFF) != 0;
}

}  // namespace

// The tracks lie back to back from the header's end to the measured size. What they hold is not
// judged: players play a track without its end-of-track event up to the chunk's end, and read
// as many tracks as the header counts whatever the format.
StrictBreak StrictMidi(const OffsetReader& readAt, std::int64_t size) {
  MidiHeader header;
  if (readAt(0, header.Span())) return MidiRule::HeaderLength;
  if (header.Be32<4>() != StandardHeaderLength) return MidiRule::HeaderLength;
  if (header.Be16<8>() > MaxFormat) return MidiRule::Format;
  if (header.Be16<10>() == 0) return MidiRule::TrackCount;
  if (!DivisionHoldsUp(header.Be16<12>())) return MidiRule::Division;
  if (static_cast<std::int64_t>(header.Bytes.size()) >= size) return MidiRule::Tracks;
  return std::nullopt;
}

}  // namespace zephran
