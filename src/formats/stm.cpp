#include "formats/stm.h"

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
  if (!size) return StmStep;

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

}  // namespace zephran
