// Extended modules: the size is walked from the header over every pattern, instrument and
// sample, in signed 32-bit sums that wrap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace zephran {

inline constexpr std::int64_t XmStep = 17;
inline constexpr std::int64_t XmTitleOffset = 17;
inline constexpr std::size_t XmTitleWidth = 20;

// Reads into.size() bytes at an offset from the module's first byte; true when the read falls
// short (the bytes lie outside the scanned file, before its start as well as past its end).
using XmReadAt = std::function<bool(std::int64_t offset, std::span<std::uint8_t> into)>;

// The module size: 60 + the header size, + header length and packed data size of every
// pattern, + header size of every instrument and 40 + length of each of its samples, all added
// modulo 2^32 as signed 32-bit values. Fields that are not those of a module can make it
// negative. nullopt when a read falls short.
std::optional<std::int32_t> MeasureXm(const XmReadAt& readAt);

}  // namespace zephran
