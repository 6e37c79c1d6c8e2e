#include "formats/voc.h"

#include <algorithm>
#include <iterator>

#include "formats/byte_fields.h"

namespace zephran {

namespace {

// Where the header stores the offset of the first data block (26 in a standard header).
constexpr std::int64_t FirstBlockOffsetField = 20;

// The walk from the block at `offset`: the offset after the type byte that ends the chain;
// nullopt for a short read. Headers whose chains join share the rest of the walk.
ChainMemo::Outcome WalkBlocks(const OffsetReader& readAt, std::int64_t offset, std::int64_t room,
                              ChainMemo::View chains) {
  using Link = ChainMemo::Link;
  return chains.Walk(offset, [&readAt, room](std::int64_t block) {
    HeaderBytes<1> type;
    HeaderBytes<3> length;
    if (readAt(block, type.Span())) return Link::ShortRead();
    if (!VocBlockCarriesLength(type.U8<0>()) || block + 1 >= room) return Link::EndsAt(block + 1);
    if (readAt(block + 1, length.Span())) return Link::ShortRead();
    return Link::To(block + 4 + std::int64_t{length.Le24<0>()});  // type, length and data
  });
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
  return AcceptedSize(MeasureVoc(hit.ReadAt, hit.Room, hit.Chains));
}

namespace {

// The header: signature, 1Ah, first-block offset, version and check word.
using VocHeader = HeaderBytes<26>;
constexpr std::uint16_t HeaderSize = 26;

constexpr std::uint8_t SoundData = 1;
constexpr std::uint8_t Silence = 3;
constexpr std::uint8_t MarkerBlock = 4;
constexpr std::uint8_t RepeatStart = 6;
constexpr std::uint8_t RepeatEnd = 7;
constexpr std::uint8_t Extended = 8;
constexpr std::uint8_t NewSoundData = 9;
// Codecs: 8-bit PCM, Creative ADPCM of 4, 2.6 and 2 bits, 16-bit PCM, A-law, mu-law, and (in
// the newer sound data only) Creative 16-bit ADPCM.
constexpr std::uint16_t Codecs[] = {0, 1, 2, 3, 4, 6, 7};
constexpr std::uint16_t CreativeAdpcm16 = 0x200;

bool IsCodec(std::uint16_t codec) {
  return std::find(std::begin(Codecs), std::end(Codecs), codec) != std::end(Codecs);
}

// Where a block type keeps its codec, and the least and most length it can have.
struct BlockLayout {
  std::int64_t MinLength = 0;
  std::int64_t MaxLength = 0;
  std::optional<std::int64_t> CodecAt{};  // from the block data's first byte
};

BlockLayout LayoutOf(std::uint8_t type) {
  constexpr std::int64_t Any = 0xFFFFFF;
  switch (type) {
    case SoundData:
      return {2, Any, 1};
    case Silence:
      return {3, 3};
    case MarkerBlock:
    case RepeatStart:
      return {2, 2};
    case RepeatEnd:
      return {0, 0};
    case Extended:
      return {4, 4, 2};
    case NewSoundData:
      return {12, Any, 6};
    default:  // continued sound data, text
      return {0, Any};
  }
}

bool BlockHoldsUp(const OffsetReader& readAt, std::uint8_t type, std::int64_t data,
                  std::int64_t length) {
  const BlockLayout layout = LayoutOf(type);
  if (length < layout.MinLength || length > layout.MaxLength) return false;
  if (!layout.CodecAt) return true;
  HeaderBytes<2> codec;
  if (readAt(data + *layout.CodecAt, codec.Span())) return false;
  if (type == NewSoundData) return IsCodec(codec.Le16<0>()) || codec.Le16<0>() == CreativeAdpcm16;
  return IsCodec(codec.U8<0>());
}

}  // namespace

// Players read the blocks up to a terminator, a type they do not know or the end of the file,
// and take any 1Ah byte and check word; what they refuse is a block inside the header and a
// block whose length or codec its type cannot have.
StrictBreak StrictVoc(const OffsetReader& readAt, std::int64_t size) {
  VocHeader header;
  if (readAt(0, header.Span())) return VocRule::HeaderSize;
  std::int64_t at = header.Le16<FirstBlockOffsetField>();
  if (at < HeaderSize) return VocRule::HeaderSize;
  for (int walked = 0; walked < VocMaxBlocksChecked && at < size; ++walked) {
    HeaderBytes<1> type;
    if (readAt(at, type.Span())) return VocRule::Blocks;
    if (!VocBlockCarriesLength(type.U8<0>()) || at + 1 == size) {
      // Up to here; a chain that ends before its first block holds no sound.
      return walked > 0 ? std::nullopt : StrictBreak{VocRule::Blocks};
    }
    HeaderBytes<3> length;
    if (readAt(at + 1, length.Span())) return VocRule::Blocks;
    const std::int64_t blockLength = length.Le24<0>();
    if (!BlockHoldsUp(readAt, type.U8<0>(), at + 4, blockLength)) return VocRule::Blocks;
    at += 4 + blockLength;
  }
  return at > header.Le16<FirstBlockOffsetField>() ? std::nullopt : StrictBreak{VocRule::Blocks};
}

}  // namespace zephran
