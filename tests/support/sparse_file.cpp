/*
 * Serves reads by zero-filling the part of the request inside the file, then copying in the
 * overlap of each planted stretch; where stretches overlap, the later one wins.
 */
#include "support/sparse_file.h"

#include <algorithm>

namespace zephran::testing {

std::size_t SparseFile::ReadAt(std::int64_t position, std::span<std::uint8_t> into) {
  if (position < 0 || position >= Size_) return 0;
  const auto count =
      static_cast<std::size_t>(std::min<std::int64_t>(Size_ - position, into.size()));
  std::fill_n(into.begin(), count, 0);
  const std::int64_t end = position + static_cast<std::int64_t>(count);
  for (const auto& [at, bytes] : Planted_) {
    // Reading 50 bytes at 100 over a 20-byte stretch at 90 copies its last 10 bytes to the front.
    const std::int64_t from = std::max(at, position);
    const std::int64_t to = std::min(at + static_cast<std::int64_t>(bytes.size()), end);
    if (from < to) {
      std::copy(bytes.begin() + (from - at), bytes.begin() + (to - at),
                into.begin() + (from - position));
    }
  }
  return count;
}

}  // namespace zephran::testing
