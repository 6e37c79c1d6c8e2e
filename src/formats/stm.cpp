#include "formats/stm.h"

#include <algorithm>

#include "extract/find_report.h"
#include "extract/offer_save.h"
#include "formats/recognisers.h"
#include "scan/block_io.h"

namespace zephran {

namespace {

// Instrument record i's fields lie at these offsets plus 32 * i from the song start.
constexpr std::size_t ParagraphAt = 62;
constexpr std::size_t LengthAt = 64;
constexpr std::size_t RecordSize = 32;

// Reads, measures and reports the song at the tag under the ScanCursor; returns the step.
std::int64_t ExamineStm(RunState& run) {
  const std::int64_t tag = run.ScanCursor;
  HeaderBytes<1> marker;
  if (ReadQuiet(run, tag + StmMarkerOffset, marker.Span())) return StmMissStep;  // short read
  if (marker.U8<0>() != StmMarker) return StmMissStep;
  if (tag < StmSignatureOffset) return StmStep;  // no room for the title before the tag

  const std::int64_t start = tag - StmSignatureOffset;
  StmHead head;
  if (ReadQuiet(run, start, head.Span())) return StmMissStep;  // short read
  const auto size = FitStm(MeasureStm(head), run.FileSizeSnapshot - start);
  if (!size || !KeptByStrictRun(run, StrictStm, start, *size)) return StmStep;

  PrintFindReport(run,
                  {.Kind = "Найден STM",
                   .Title = FindTitle{head.Field<0, StmTitleWidth>(), TitlePlacement::NextLine},
                   .Size = *size,
                   .Start = start});
  OfferSave(run, start, *size, ".stm");
  return StmStep;
}

}  // namespace

std::int64_t MeasureStm(const StmHead& head) {
  std::uint16_t lastParagraph = 0;
  std::uint16_t lastLength = 0;
  for (std::size_t i = 0; i < StmInstrumentCount; ++i) {
    const std::uint16_t length = *Le16At(head.Bytes, LengthAt + RecordSize * i);
    if (length == 0) continue;  // an empty record: its paragraph means nothing
    const std::uint16_t paragraph = *Le16At(head.Bytes, ParagraphAt + RecordSize * i);
    if (paragraph > lastParagraph) {  // strictly: among equals the first record stays
      lastParagraph = paragraph;
      lastLength = length;
    }
  }
  return std::int64_t{lastParagraph} * 16 + lastLength;
}

std::optional<std::int64_t> FitStm(std::int64_t size, std::int64_t room) {
  if (size == 0 || size > room) return std::nullopt;
  return size;
}

void RecogniseStm(RunState& run) {
  const std::int64_t step = ExamineStm(run);
  run.ScanCursor += step;  // to whatever OfferSave left there
}

namespace {

// The song from its title to the end of the order list.
using StmFullHead = HeaderBytes<1168>;
constexpr std::size_t FileTypeAt = 29;
constexpr std::size_t VersionMajorAt = 30;
constexpr std::size_t PatternCountAt = 33;
constexpr std::size_t GlobalVolumeAt = 34;
constexpr std::size_t LoopStartAt = 66;  // then the loop end and the volume, in every record
constexpr std::size_t LoopEndAt = 68;
constexpr std::size_t VolumeAt = 70;
constexpr std::size_t OrdersAt = 1040;
constexpr std::size_t OrderCount = 128;
constexpr std::uint8_t ModuleType = 2;
constexpr std::uint8_t VersionTwo = 2;
constexpr std::uint8_t MaxPatterns = 64;
constexpr std::uint8_t MaxVolume = 64;
constexpr std::uint16_t NoLoop = 0xFFFF;
constexpr std::uint8_t FirstEndOrder = 99;

bool SampleHoldsUp(const StmFullHead& head, std::size_t record) {
  const std::size_t at = RecordSize * record;
  const std::uint16_t length = *Le16At(head.Bytes, LengthAt + at);
  if (length == 0) return true;  // an empty record: its other fields mean nothing
  const std::uint16_t loopEnd = *Le16At(head.Bytes, LoopEndAt + at);
  return *U8At(head.Bytes, VolumeAt + at) <= MaxVolume &&
         *Le16At(head.Bytes, LoopStartAt + at) <= length &&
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
    if (!SampleHoldsUp(head, i)) return StmRule::Samples;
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
