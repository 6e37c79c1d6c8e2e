// Impulse Tracker modules: the size is the farthest end of everything the header points at,
// compressed sample data walked block by block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/chain_memo.h"
#include "formats/kind.h"
#include "formats/offset_reader.h"
#include "formats/strict.h"

namespace zephran {

inline constexpr std::int64_t ItStep = 4;  // the length of "IMPM"
inline constexpr std::string_view ItKind = "Найден Impulse Tracker (IT)";
inline constexpr std::string_view ItExtension = ".it";
inline constexpr std::size_t ItTitleOffset = 4;
inline constexpr std::size_t ItTitleWidth = 26;

struct ItFind {
  std::int64_t Size = 0;
  std::array<std::uint8_t, ItTitleWidth> Title{};
};

// Measures the module whose "IMPM" is at offset 0 of `readAt`, with `room` bytes from there to
// the end of the scanned file. The size covers the 192-byte header, the order list and the
// instrument, sample and pattern pointer tables; the edit history and MIDI configuration that
// follow them when the header says so; the song message when its flag is set; 554 bytes of
// every instrument; 80 bytes of every sample header and, for a header marked "IMPS" with data,
// its data; 8 bytes and the packed data of every pattern whose pointer is not 0; then the
// extension lists that trackers write after all of these, "XTPM" (instrument entries: a
// printable 4-byte code, a 16-bit length, that many bytes per instrument) and "STPM" (song
// entries: a code, a length, that many bytes), each list ending at a code that is not four
// printable characters, at an entry the file cannot hold or after 1,024 entries. nullopt when
// a read falls short, when any part ends beyond `room`, or when the compressed samples
// together ask for more blocks than `room` has pairs of bytes.
//
// `chains` remembers, for blocks that walks passed, where the block ItBlocksPerJump blocks on
// begins, so that hits whose compressed data lie on blocks walked before (crafted headers
// pointing into one chain of blocks) cross them in jumps.
std::optional<ItFind> MeasureIt(const OffsetReader& readAt, std::int64_t room,
                                ChainMemo::View chains = NoChainMemo());

// The blocks a remembered jump along compressed sample data crosses.
inline constexpr std::int64_t ItBlocksPerJump = 256;

// The module at a hit, with its title.
Recognised RecogniseIt(const Hit& hit);

// What /STRICT holds an IT header to: at most 255 instruments and 3,999 samples, the counts
// players refuse a module beyond; at least one order and one sample, without which nothing
// plays; and "IMPI" on every instrument and "IMPS" on every sample, the
// headers the module's parts are read from. Orders, volumes, panning and loops are left to
// players, which play an order naming a missing pattern as an empty one and clamp the others.
struct ItRule {
  static constexpr std::string_view Counts = "at most 255 instruments and 3999 samples";
  static constexpr std::string_view Content = "an order and a sample";
  static constexpr std::string_view Instruments = "instruments marked IMPI";
  static constexpr std::string_view Samples = "samples marked IMPS";
};

StrictBreak StrictIt(const OffsetReader& readAt, std::int64_t size);

}  // namespace zephran
