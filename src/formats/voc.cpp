#include "formats/voc.h"

#include "extract/find_report.h"
#include "extract/offer_save.h"
#include "formats/byte_fields.h"
#include "formats/recognisers.h"

namespace zephran {

namespace {

// Where the header stores the offset of the first data block (26 in a standard header).
constexpr std::int64_t FirstBlockOffsetField = 20;

// A block's 24-bit little-endian data length, which follows its type byte.
std::int64_t BlockLength(const HeaderBytes<3>& length) {
  return std::int64_t{length.Le16<0>()} | std::int64_t{length.U8<2>()} << 16;
}

}  // namespace

// The walk cannot run forever: every block moves the offset on by at least 4 bytes (type byte
// and length), and a type byte at or beyond the end of the scanned file cannot be read. The
// offset is 64-bit: a chain of blocks of up to 16 MiB each may pass 2^31.
std::optional<std::int64_t> MeasureVoc(const OffsetReader& readAt, std::int64_t room) {
  HeaderBytes<2> firstBlock;
  if (readAt(FirstBlockOffsetField, firstBlock.Span())) return std::nullopt;
  std::int64_t offset = firstBlock.Le16<0>();
  while (true) {
    HeaderBytes<1> type;
    if (readAt(offset, type.Span())) return std::nullopt;
    offset += 1;
    if (!VocBlockCarriesLength(type.U8<0>()) || offset >= room) return offset;
    HeaderBytes<3> length;
    if (readAt(offset, length.Span())) return std::nullopt;
    offset += 3 + BlockLength(length);
  }
}

// The walk ends only where it has read a type byte, so the find always lies within the scanned
// file: there is no fit test.
void RecogniseVoc(RunState& run) {
  const std::int64_t start = run.ScanCursor;
  if (const auto size = MeasureVoc(QuietReaderFrom(run, start), run.FileSizeSnapshot - start)) {
    PrintFindReport(run, {.Kind = "Найден Creative Voice (VOC)", .Size = *size, .Start = start});
    OfferSave(run, start, *size, ".voc");
  }
  run.ScanCursor += VocStep;  // found or not, and after a short read
}

}  // namespace zephran
