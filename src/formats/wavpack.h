// WavPack streams: "wvpk" blocks back to back, each a 32-byte little-endian header and the block
// data, walked by their sizes from the stream's first block to its last.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/kind.h"
#include "formats/offset_reader.h"
#include "formats/strict.h"

namespace zephran {

inline constexpr std::int64_t WavPackStep = 4;  // "wvpk"
inline constexpr std::string_view WavPackKind = "Найден WavPack";
inline constexpr std::string_view WavPackExtension = ".wv";

// The header of one block, as the format stores it.
struct WavPackBlock {
  std::uint32_t Size = 0;  // the block's length less the 8 bytes of "wvpk" and this field
  std::uint16_t Version = 0;
  // The stream's length in samples (in its first block), when the writer knew it.
  std::optional<std::uint64_t> TotalSamples;
  std::uint64_t Index = 0;    // the stream's sample this block's samples begin at
  std::uint32_t Samples = 0;  // 0 for a block that holds no audio, only metadata
  std::uint32_t Flags = 0;

  std::int64_t Length() const { return std::int64_t{Size} + 8; }
  bool HoldsAudio() const { return Samples != 0; }
  bool operator==(const WavPackBlock&) const = default;
};

// The block header at `at`, when it is one: "wvpk", a size of at least the rest of the header
// and at most the format's 1 MiB, a stream version 402h to 410h, and the whole block within the
// `room` bytes of the find.
std::optional<WavPackBlock> ReadWavPackBlock(const OffsetReader& readAt, std::int64_t at,
                                             std::int64_t room);

struct WavPackFind {
  std::int64_t Size = 0;  // from the first block to the end of the last trailing tag
  WavPackBlock First;
  std::int64_t Blocks = 0;

  bool operator==(const WavPackFind&) const = default;
};

// The stream whose first block is at offset 0 of `readAt`, `room` bytes from the end of the
// scanned file. It begins with an audio block that opens the stream (sample index 0, the first
// block of its group); every later block has the first one's sample rate and sample width and
// the place in the stream that the blocks before it leave: the same samples as the block before
// inside a group of blocks (one block per channel pair), the next samples after a group's final
// block. The walk ends after the final block that completes the stream's total sample count
// (with any blocks of metadata right after it), or, when the count is unknown or never reached,
// at the first position that holds no further block of the stream; then an APEv2 and an ID3v1
// tag that follow at once. nullopt when the first block does not hold up.
std::optional<WavPackFind> MeasureWavPack(const OffsetReader& readAt, std::int64_t room);

Recognised RecogniseWavPack(const Hit& hit);

// What /STRICT holds a WavPack stream's blocks to: the DSD flag only in the stream version that
// defines it (410h), a left shift narrower than the stored sample width, and at most 150,000
// samples in an audio block (the most any decoder accepts; encoders write at most 131,072).
// Every sample rate index exists (15 names a rate stored in the block), so none is judged.
struct WavPackRule {
  static constexpr std::string_view Flags = "flags that the stream version defines";
  static constexpr std::string_view Shift = "a shift narrower than the sample width";
  static constexpr std::string_view BlockSamples = "1 to 150,000 samples in an audio block";
};

StrictBreak StrictWavPack(const OffsetReader& readAt, std::int64_t size);

}  // namespace zephran
