// Reads at offsets from a find's first byte: how every recogniser reads its header.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace zephran {

// Reads into.size() bytes at an offset from a find's first byte; true when the read falls
// short (the bytes lie outside the scanned file, before its start as well as past its end).
using OffsetReader = std::function<bool(std::int64_t offset, std::span<std::uint8_t> into)>;

}  // namespace zephran
