// Extended modules: the size is walked from the header over every pattern, instrument and
// sample, in signed 32-bit sums that wrap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "formats/kind.h"
#include "formats/offset_reader.h"

namespace zephran {

inline constexpr std::int64_t XmStep = 17;
inline constexpr std::int64_t XmTitleOffset = 17;
inline constexpr std::size_t XmTitleWidth = 20;

// The module size: 60 + the header size, + header length and packed data size of every
// pattern, + header size of every instrument and 40 + length of each of its samples, all added
// modulo 2^32 as signed 32-bit values. Fields that are not those of a module can make it
// negative. nullopt when a read falls short.
std::optional<std::int32_t> MeasureXm(const OffsetReader& readAt);

// Announces the module before it reads anything, and its title once that is read. No fit test:
// a module whose size runs past the end of the scanned file is offered all the same.
Recognised RecogniseXm(const Hit& hit);

}  // namespace zephran
