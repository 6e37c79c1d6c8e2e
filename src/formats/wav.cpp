#include "formats/wav.h"

#include "extract/find_report.h"
#include "extract/offer_save.h"
#include "formats/byte_fields.h"
#include "formats/recognisers.h"
#include "scan/block_io.h"

namespace zephran {

namespace {

constexpr std::int64_t ChunkLengthOffset = 4;
constexpr std::int64_t RiffHeaderSize = 8;  // "RIFF" and the length field itself

}  // namespace

std::optional<std::int64_t> MeasureWav(std::uint32_t chunkLength, std::int64_t room) {
  const std::int64_t size = std::int64_t{chunkLength} + RiffHeaderSize;
  if (size > room) return std::nullopt;
  return size;
}

void RecogniseWav(RunState& run) {
  const std::int64_t start = run.ScanCursor;
  HeaderBytes<4> length;
  if (ReadQuiet(run, start + ChunkLengthOffset, length.Span())) {
    run.ScanCursor += WavStep;  // short read: the hit is dropped
    return;
  }
  const auto size = MeasureWav(length.Le32<0>(), run.FileSizeSnapshot - start);
  if (size) {
    PrintFindReport(
        run, {.Kind = "Найден Windows waveform digitized sound", .Size = *size, .Start = start});
    OfferSave(run, start, *size, ".wav");
  }
  run.ScanCursor += WavStep;
}

}  // namespace zephran
