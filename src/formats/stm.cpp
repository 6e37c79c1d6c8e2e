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

// The song from its title to the end of the order list.
using StmFullHead = HeaderBytes<1168>;
constexpr std::size_t FileTypeAt = 29;
constexpr std::size_t VersionMajorAt = 30;
constexpr std::size_t PatternCountAt = 33;
constexpr std::size_t GlobalVolumeAt = 34;
constexpr std::size_t FirstRecordAt = 48;
constexpr std::size_t OrdersAt = 1040;
constexpr std::size_t OrderCount = 128;
constexpr std::uint8_t ModuleType = 2;
constexpr std::uint8_t VersionTwo = 2;
constexpr std::uint8_t MaxPatterns = 64;
constexpr std::uint8_t MaxVolume = 64;
constexpr std::uint16_t NoLoop = 0xFFFF;
constexpr std::uint8_t FirstEndOrder = 99;

// One instrument record, with its fields counted from its own start.
using StmRecord = HeaderBytes<RecordSize>;
constexpr std::size_t RecordLengthAt = 16;
constexpr std::size_t RecordLoopStartAt = 18;
constexpr std::size_t RecordLoopEndAt = 20;
constexpr std::size_t RecordVolumeAt = 22;
static_assert(FirstRecordAt + RecordLengthAt == LengthAt, "records follow the song fields");
static_assert(FirstRecordAt + RecordSize * StmInstrumentCount == OrdersAt,
              "the order list follows the last record");

bool SampleHoldsUp(const StmRecord& record) {
  const std::uint16_t length = record.Le16<RecordLengthAt>();
  if (length == 0) return true;  // an empty record: its other fields mean nothing
  const std::uint16_t loopEnd = record.Le16<RecordLoopEndAt>();
  return record.U8<RecordVolumeAt>() <= MaxVolume && record.Le16<RecordLoopStartAt>() <= length &&
         (loopEnd == NoLoop || loopEnd <= length);
}

}  // namespace

StrictBreak StrictStm(const OffsetReader& readAt, std::int64_t) {
  StmFullHead head;
  if (readAt(0, head.Span())) return StmRule::Orders;
  if (head.U8<FileTypeAt>() != ModuleType) return StmRule::FileType;
  if (head.U8<VersionMajorAt>() != VersionTwo) return StmRule::Version;
  const std::uint8_t patterns = head.U8<PatternCountAt>();
  if (patterns > MaxPatterns) return StmRule::Patterns;
  if (head.U8<GlobalVolumeAt>() > MaxVolume) return StmRule::GlobalVolume;
  for (std::size_t i = 0; i < StmInstrumentCount; ++i) {
    const auto record = HeaderAt<RecordSize>(head.Bytes, FirstRecordAt + RecordSize * i);
    if (!record || !SampleHoldsUp(*record)) return StmRule::Samples;
  }
  const auto orders = head.Field<OrdersAt, OrderCount>();
  if (std::any_of(orders.begin(), orders.end(), [patterns](std::uint8_t order) {
        return order >= patterns && order < FirstEndOrder;
      })) {
    return StmRule::Orders;
  }
  return std::nullopt;
}

}  // namespace zephran
