// The header checks of /STRICT. Each kind names the rules that a real file of its format keeps
// (counts within the format's limits, version and type fields that exist, lengths the structure
// can hold); a find whose header breaks one is dropped like any other hit that does not hold up.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/offset_reader.h"

namespace zephran {

// The name of the first rule a find breaks; nullopt when it keeps every rule of its kind. A read
// that falls short breaks the rule it was made for.
using StrictBreak = std::optional<std::string_view>;

// A kind's checks: `readAt` reads from the find's first byte, `size` is what the kind's own
// measure made of it. Run only on finds, after that measure.
using StrictCheck = StrictBreak (*)(const OffsetReader& readAt, std::int64_t size);

// Printable ASCII, as chunk names of the RIFF and IFF forms are.
constexpr bool IsPrintableAscii(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

}  // namespace zephran
