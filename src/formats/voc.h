// Creative Voice files: a chain of data blocks from the header's first-block offset on.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/chain_memo.h"
#include "formats/kind.h"
#include "formats/offset_reader.h"
#include "formats/strict.h"

namespace zephran {

inline constexpr std::int64_t VocStep = 16;

// True for the block types that carry a 24-bit length and are walked over: 1 to 8, and 9, the
// sound data of 16-bit and stereo files. Type 0 ends the chain, and so does every type from 10
// on, whose layout is unknown.
constexpr bool VocBlockCarriesLength(std::uint8_t type) { return type >= 1 && type <= 9; }

// The size of the sound file: from its start to the type byte that ends the block chain, that
// byte included. The chain ends at a type that carries no length, or at a type byte that is the
// last byte of the scanned file, `room` bytes from the start. nullopt when a read falls short.
// The walk from a block on is remembered in `chains` and taken from it when known.
std::optional<std::int64_t> MeasureVoc(const OffsetReader& readAt, std::int64_t room,
                                       ChainMemo::View chains = NoChainMemo());

// What /STRICT holds a VOC file to: a first block at 26 or later that holds data, and blocks of
// the length their type has (sound data with a codec that exists: 8-bit, Creative ADPCM, 16-bit,
// A-law, mu-law). The 1Ah byte, the check word and the way the chain ends (a terminator, a type
// players do not know, the end of the file) are left to players, which read the blocks up to there.
struct VocRule {
  static constexpr std::string_view HeaderSize = "first block at offset 26 or later";
  static constexpr std::string_view Blocks = "a block, of the length and codec of its type";
};

// The first VocMaxBlocksChecked blocks are checked and a longer chain is taken as it stands, so
// that a hit costs a few reads even where crafted headers lead into one long chain.
inline constexpr int VocMaxBlocksChecked = 64;

StrictBreak StrictVoc(const OffsetReader& readAt, std::int64_t size);

Recognised RecogniseVoc(const Hit& hit);

}  // namespace zephran
