/*
 * Builds read callbacks that answer true when a read falls short and false once the bytes are
 * copied. The budgeted one wraps the plain one, while the counting one checks its range from a
 * shifted origin. Vector and counters are captured by reference, so the counters too must outlive
 * the reader.
 */
#include "support/reader_over.h"

#include <algorithm>

namespace zephran::testing {

OffsetReader ReaderOver(const std::vector<std::uint8_t>& bytes) {
  return [&bytes](std::int64_t offset, std::span<std::uint8_t> into) {
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (offset < 0 || offset + static_cast<std::int64_t>(into.size()) > size) return true;
    std::copy_n(bytes.begin() + offset, into.size(), into.begin());
    return false;
  };
}

OffsetReader BudgetedReaderOver(const std::vector<std::uint8_t>& bytes, std::size_t budget,
                                std::size_t& reads) {
  return [plain = ReaderOver(bytes), budget, &reads](std::int64_t offset,
                                                     std::span<std::uint8_t> into) {
    // The count rises before the test, so refused reads count too: with a budget of 2, the third
    // call leaves 3 in `reads`.
    if (++reads > budget) return true;
    return plain(offset, into);
  };
}

OffsetReader CountingReaderFrom(const std::vector<std::uint8_t>& bytes, std::int64_t start,
                                std::size_t& bytesRead) {
  return [&bytes, start, &bytesRead](std::int64_t offset, std::span<std::uint8_t> into) {
    bytesRead += into.size();
    const auto size = static_cast<std::int64_t>(bytes.size());
    const std::int64_t at = start + offset;
    // A negative offset falls short even where it would land on bytes before `start`.
    if (at < start || at + static_cast<std::int64_t>(into.size()) > size) return true;
    std::copy_n(bytes.begin() + at, into.size(), into.begin());
    return false;
  };
}

}  // namespace zephran::testing
