#include "formats/wavpack.h"

#include <algorithm>

#include "formats/byte_fields.h"
#include "formats/trailing_tags.h"

namespace zephran {

namespace {

// "wvpk", the block size, the version, the upper bytes of the 40-bit sample index and total, the
// total, the index, the block's samples, the flags and the CRC of the decoded samples.
using BlockHeader = HeaderBytes<32>;
constexpr std::int64_t BlockHeaderSize = 32;
constexpr std::uint32_t MinBlockSize = BlockHeaderSize - 8;
constexpr std::uint32_t MaxBlockSize = 1u << 20;
constexpr std::uint16_t FirstVersion = 0x402;
constexpr std::uint16_t LastVersion = 0x410;
// A total of FFFFFFFFh in the lower 32 bits is unknown; the upper byte counts in units of
// FFFFFFFFh samples, so the lower bits never need that value.
constexpr std::uint32_t UnknownTotal = 0xFFFFFFFFu;

constexpr std::uint32_t BytesStoredMask = 0x3;  // bytes per sample, less one
constexpr std::uint32_t InitialBlock = 1u << 11;
constexpr std::uint32_t FinalBlock = 1u << 12;
constexpr int ShiftAt = 13;
constexpr std::uint32_t ShiftMask = 0x1F;
constexpr std::uint32_t SampleRateMask = 0xFu << 23;
constexpr std::uint32_t DsdFlag = 1u << 31;
constexpr std::uint16_t DsdVersion = 0x410;
// What every block of one stream has in common: sample rate, sample width, DSD or PCM. The
// channel flags differ between the blocks of a group, one block per channel pair.
constexpr std::uint32_t StreamFlags = SampleRateMask | BytesStoredMask | DsdFlag;

bool Opens(const WavPackBlock& block) { return block.Flags & InitialBlock; }
bool Closes(const WavPackBlock& block) { return block.Flags & FinalBlock; }

// Where the walk stands: the last audio block, and where the stream has come to.
struct StreamPlace {
  WavPackBlock Last;
  std::uint64_t NextIndex = 0;  // the first sample after the last complete group
  bool GroupOpen = false;       // the last audio block was not its group's final block

  bool Complete(const std::optional<std::uint64_t>& total) const {
    return total && !GroupOpen && NextIndex >= *total;
  }

  // Whether `next` is the stream's next audio block.
  bool Continues(const WavPackBlock& first, const WavPackBlock& next) const {
    if ((next.Flags & StreamFlags) != (first.Flags & StreamFlags)) return false;
    if (GroupOpen) return !Opens(next) && next.Index == Last.Index && next.Samples == Last.Samples;
    return Opens(next) && next.Index == NextIndex;
  }

  void Take(const WavPackBlock& block) {
    Last = block;
    GroupOpen = !Closes(block);
    if (!GroupOpen) NextIndex = block.Index + block.Samples;
  }
};

}  // namespace

std::optional<WavPackBlock> ReadWavPackBlock(const OffsetReader& readAt, std::int64_t at,
                                             std::int64_t room) {
  BlockHeader bytes;
  if (room - at < BlockHeaderSize || readAt(at, bytes.Span())) return std::nullopt;
  constexpr std::string_view Id = "wvpk";
  if (!std::equal(Id.begin(), Id.end(), bytes.Bytes.begin())) return std::nullopt;
  WavPackBlock block{.Size = bytes.Le32<4>(),
                     .Version = bytes.Le16<8>(),
                     .Index = bytes.Le32<16>() | std::uint64_t{bytes.U8<10>()} << 32,
                     .Samples = bytes.Le32<20>(),
                     .Flags = bytes.Le32<24>()};
  if (block.Size < MinBlockSize || block.Size > MaxBlockSize) return std::nullopt;
  if (block.Version < FirstVersion || block.Version > LastVersion) return std::nullopt;
  if (block.Length() > room - at) return std::nullopt;
  if (const std::uint32_t total = bytes.Le32<12>(); total != UnknownTotal) {
    block.TotalSamples = total + std::uint64_t{bytes.U8<11>()} * UnknownTotal;
  }
  return block;
}

std::optional<WavPackFind> MeasureWavPack(const OffsetReader& readAt, std::int64_t room) {
  const std::optional<WavPackBlock> first = ReadWavPackBlock(readAt, 0, room);
  if (!first || !first->HoldsAudio() || !Opens(*first) || first->Index != 0) return std::nullopt;
  StreamPlace place;
  place.Take(*first);
  WavPackFind find{.Size = first->Length(), .First = *first, .Blocks = 1};
  // Each block is at least a header long, so the walk ends within room / 32 blocks.
  while (true) {
    const std::optional<WavPackBlock> next = ReadWavPackBlock(readAt, find.Size, room);
    if (!next) break;
    if (next->HoldsAudio()) {
      if (place.Complete(first->TotalSamples) || !place.Continues(*first, *next)) break;
      place.Take(*next);
    } else if (place.GroupOpen) {
      break;  // metadata stands between groups only
    }
    find.Size += next->Length();
    ++find.Blocks;
  }
  find.Size = SkipTrailingTags(readAt, find.Size, room);
  return find;
}

Recognised RecogniseWavPack(const Hit& hit) {
  const std::optional<WavPackFind> wavPack = MeasureWavPack(hit.ReadAt, hit.Room);
  if (!wavPack) return Dropped();
  return Accepted({.Size = wavPack->Size});
}

namespace {

constexpr std::uint32_t MaxBlockSamples = 150'000;

StrictBreak StrictBlock(const WavPackBlock& block) {
  if ((block.Flags & DsdFlag) && block.Version < DsdVersion) return WavPackRule::Flags;
  const std::uint32_t sampleBits = 8 * ((block.Flags & BytesStoredMask) + 1);
  if (((block.Flags >> ShiftAt) & ShiftMask) >= sampleBits) return WavPackRule::Shift;
  if (block.Samples > MaxBlockSamples) return WavPackRule::BlockSamples;
  return std::nullopt;
}

}  // namespace

StrictBreak StrictWavPack(const OffsetReader& readAt, std::int64_t size) {
  for (std::int64_t at = 0; at < size;) {
    const std::optional<WavPackBlock> block = ReadWavPackBlock(readAt, at, size);
    if (!block) break;  // the trailing tags
    if (block->HoldsAudio()) {
      if (const StrictBreak broken = StrictBlock(*block)) return broken;
    }
    at += block->Length();
  }
  return std::nullopt;
}

}  // namespace zephran
