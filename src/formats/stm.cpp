#include "formats/stm.h"

#include <algorithm>

namespace zephran {

namespace {

// Instrument record i's fields lie at these offsets plus 32 * i from the song start.
constexpr std::size_t ParagraphAt = 62;
constexpr std::size_t LengthAt = 64;
constexpr std::size_t RecordSize = 32;

static_assert(StmHeadSize == LengthAt + RecordSize * (StmInstrumentCount - 1) + 2,
              "the head ends with the last record's length word");

}  // namespace

std::int64_t MeasureStm(const StmHead& head) {
  std::uint16_t lastParagraph = 0;
  std::uint16_t lastLength = 0;
  // Record by record, up to the last one, whose length word ends the head.
  for (std::size_t i = 0; const auto length = Le16At(head.Bytes, LengthAt + RecordSize * i); ++i) {
    if (*length == 0) continue;  // an empty record: its paragraph means nothing
    const std::uint16_t paragraph = Le16At(head.Bytes, ParagraphAt + RecordSize * i).value_or(0);
    if (paragraph > lastParagraph) {  // strictly: among equals the first record stays
      lastParagraph = paragraph;
      lastLength = *length;
    }
  }
  return std::int64_t{lastParagraph} * 16 + lastLength;
}

// The marker is read before anything else, so a tag too close to the start of the file for the
// title before it still steps on by one when the marker is missing.
Recognised RecogniseStm(const Hit& hit) {
  HeaderBytes<1> marker;
  if (hit.ReadAt(StmSignatureOffset + StmMarkerOffset, marker.Span())) {
    return Dropped(StmMissStep);  // short read
  }
  if (marker.U8<0>() != StmMarker) return Dropped(StmMissStep);
  if (hit.Start < 0) return Dropped();  // no room for the title before the tag
  StmHead head;
  if (hit.ReadAt(0, head.Span())) return Dropped(StmMissStep);  // short read
  const auto size = FitNonEmpty(MeasureStm(head), hit.Room);
  if (!size) return Dropped();
  return Accepted({.Title = TitleFrom(head.Field<0, StmTitleWidth>(), TitlePlacement::NextLine),
                   .Size = *size});
}

namespace {

// The song from its title to its version.
constexpr std::size_t FileTypeAt = 29;
constexpr std::size_t VersionMajorAt = 30;
using StmTypeAndVersion = HeaderBytes<VersionMajorAt + 1>;
constexpr std::uint8_t ModuleType = 2;
constexpr std::uint8_t VersionTwo = 2;

}  // namespace

// Players read the counts, volumes, loops and orders of a module as they come (a loop past the
// sample ends at its end, an order naming a missing pattern plays an empty one), so only the
// fields that tell a module from a song or another format are checked.
StrictBreak StrictStm(const OffsetReader& readAt, std::int64_t) {
  StmTypeAndVersion head;
  if (readAt(0, head.Span())) return StmRule::FileType;
  if (head.U8<FileTypeAt>() != ModuleType) return StmRule::FileType;
  if (head.U8<VersionMajorAt>() != VersionTwo) return StmRule::Version;
  return std::nullopt;
}

}  // namespace zephran
