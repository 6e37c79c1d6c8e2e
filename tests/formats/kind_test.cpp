#include "formats/kind.h"

#include <gtest/gtest.h>

namespace zephran::testing {
namespace {

// S3M and STM keep a measured size only when it is not zero and ends within the file.
TEST(FitNonEmpty, KeepsANonZeroSizeThatEndsWithinTheFile) {
  const struct {
    const char* Name;
    std::int64_t Size;
    std::int64_t Room;
    std::optional<std::int64_t> Expected;
  } rows[] = {
      {"zero is no find", 0, 1000, std::nullopt},
      {"ends exactly at the end of the file", 1000, 1000, 1000},
      {"one byte beyond the end", 1001, 1000, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(FitNonEmpty(row.Size, row.Room), row.Expected);
  }
}

}  // namespace
}  // namespace zephran::testing
