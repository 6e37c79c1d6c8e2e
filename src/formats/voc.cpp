#include "formats/voc.h"

#include "formats/byte_fields.h"

namespace zephran {

namespace {

// Where the header stores the offset of the first data block (26 in a standard header).
constexpr std::int64_t FirstBlockOffsetField = 20;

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
    HeaderBytes<3> length;  // the block's data length, after its type byte
    if (readAt(offset, length.Span())) return std::nullopt;
    offset += 3 + std::int64_t{length.Le24<0>()};
  }
}

// The walk ends only where it has read a type byte, so the find always lies within the scanned
// file: there is no fit test.
Recognised RecogniseVoc(const Hit& hit) {
  const auto size = MeasureVoc(hit.ReadAt, hit.Room);
  if (!size) return Dropped();
  return Accepted({.Size = *size});
}

}  // namespace zephran
