// Impulse Tracker modules: the size is the farthest end of everything the header points at,
// compressed sample data walked block by block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/offset_reader.h"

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
// its data; 8 bytes and the packed data of every pattern whose pointer is not 0. nullopt when a
// read falls short, when any of these ends beyond `room`, or when the compressed samples
// together ask for more blocks than `room` has pairs of bytes.
std::optional<ItFind> MeasureIt(const OffsetReader& readAt, std::int64_t room);

}  // namespace zephran
