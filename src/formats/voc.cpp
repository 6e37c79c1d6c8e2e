#include "formats/voc.h"

#include <vector>

#include "formats/byte_fields.h"

namespace zephran {

namespace {

// Where the header stores the offset of the first data block (26 in a standard header).
constexpr std::int64_t FirstBlockOffsetField = 20;

// The walk from the block at `offset`: the offset after the type byte that ends the chain;
// nullopt for a short read. Headers whose chains join share the rest of the walk.
ChainMemo::Outcome WalkBlocks(const OffsetReader& readAt, std::int64_t offset, std::int64_t room,
                              ChainMemo::View chains) {
  std::vector<std::int64_t> passed;
  ChainMemo::Outcome end;
  for (int block = 0;; ++block) {
    if (const auto known = chains.Find(offset)) {
      end = *known;
      break;
    }
    if (block % ChainMemo::RememberEvery == 0) passed.push_back(offset);
    HeaderBytes<1> type;
    HeaderBytes<3> length;
    if (readAt(offset, type.Span())) break;
    if (!VocBlockCarriesLength(type.U8<0>()) || offset + 1 >= room) {
      end = offset + 1;
      break;
    }
    if (readAt(offset + 1, length.Span())) break;
    offset += 4 + std::int64_t{length.Le24<0>()};  // the type byte, the length and the data
  }
  for (const std::int64_t block : passed) chains.Remember(block, end);
  return end;
}

}  // namespace

// The walk cannot run forever: every block moves the offset on by at least 4 bytes (type byte
// and length), and a type byte at or beyond the end of the scanned file cannot be read. The
// offset is 64-bit: a chain of blocks of up to 16 MiB each may pass 2^31.
std::optional<std::int64_t> MeasureVoc(const OffsetReader& readAt, std::int64_t room,
                                       ChainMemo::View chains) {
  HeaderBytes<2> firstBlock;
  if (readAt(FirstBlockOffsetField, firstBlock.Span())) return std::nullopt;
  return WalkBlocks(readAt, firstBlock.Le16<0>(), room, chains);
}

// The walk ends only where it has read a type byte, so the find always lies within the scanned
// file: there is no fit test.
Recognised RecogniseVoc(const Hit& hit) {
  const auto size = MeasureVoc(hit.ReadAt, hit.Room, hit.Chains);
  if (!size) return Dropped();
  return Accepted({.Size = *size});
}

}  // namespace zephran
