// FLAC streams: "fLaC", the metadata blocks, then the audio frames, each proven by its header's
// CRC-8 and its own CRC-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/chain_memo.h"
#include "formats/kind.h"
#include "formats/offset_reader.h"
#include "formats/strict.h"

namespace zephran {

inline constexpr std::int64_t FlacStep = 4;
inline constexpr std::string_view FlacKind = "Найден FLAC";

struct FlacFind {
  std::int64_t Size = 0;
  std::uint64_t Samples = 0;  // per channel, over the frames walked
  // The TITLE comment of the VORBIS_COMMENT block, UTF-8 bytes as stored; the block is read up
  // to FlacMaxCommentBytes.
  std::optional<std::string> Title;
};

// Comment blocks can hold pictures; titles come first in practice, so the rest is not read.
inline constexpr std::size_t FlacMaxCommentBytes = 65536;

// No frame is taken to be longer than this: the largest a frame can be without its subframes
// being coded wastefully (65,535 samples of 8 channels of 33 bits stored as they are) is about
// 2.2 MB.
inline constexpr std::size_t FlacMaxFrameBytes = std::size_t{16} << 20;

// Measures the stream whose "fLaC" starts at offset 0 of `readAt`, `room` bytes before the end
// of the scanned file. nullopt unless the metadata blocks, STREAMINFO first, lie within the
// file up to the one marked last, and at least one audio frame follows. The frames are walked
// up to STREAMINFO's total sample count, or, when that is 0, up to the first position that
// holds no valid next frame; a stream cut off before its total ends after its last good frame.
//
// The walk along the metadata blocks from a block depends only on the bytes from there on, so
// `chains` remembers where it ended (and where the first comment block lies) for blocks it
// passed: a hit whose blocks join blocks walked before steps only to a block remembered.
std::optional<FlacFind> MeasureFlac(const OffsetReader& readAt, std::int64_t room,
                                    ChainMemo::View chains = NoChainMemo());

// The stream at a hit, with its UTF-8 title.
Recognised RecogniseFlac(const Hit& hit);

// What /STRICT holds a FLAC stream to beyond its CRCs: STREAMINFO block sizes of 16 to 65,535
// samples, the least at most the most, a sample rate of 1 Hz to 655,350 Hz and 4 to 32 bits per
// sample, the ranges the format gives them.
struct FlacRule {
  static constexpr std::string_view BlockSizes = "block sizes 16 to 65535, least at most the most";
  static constexpr std::string_view SampleFormat = "sample rate 1 to 655350 Hz, 4 to 32 bits";
};

StrictBreak StrictFlac(const OffsetReader& readAt, std::int64_t size);

}  // namespace zephran
