// Reads at offsets from a find's first byte, for the recognisers that walk a chain of chunks.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace zephran {

struct RunState;

// Reads into.size() bytes at an offset from a find's first byte; true when the read falls
// short (the bytes lie outside the scanned file, before its start as well as past its end).
using OffsetReader = std::function<bool(std::int64_t offset, std::span<std::uint8_t> into)>;

// Reads through ReadQuiet from the SourceFile, for the find that starts at `start`.
OffsetReader QuietReaderFrom(RunState& run, std::int64_t start);

}  // namespace zephran
