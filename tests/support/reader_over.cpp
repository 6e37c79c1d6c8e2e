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

}  // namespace zephran::testing
