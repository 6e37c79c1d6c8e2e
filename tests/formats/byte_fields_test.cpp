/*
 * Checks the bounds of two little-endian readers: HeaderAt yields a whole fixed-size record or
 * nothing, and SumLe32Column adds up only fields that lie wholly within the bytes.
 */
#include "formats/byte_fields.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/byte_builder.h"

namespace zephran::testing {
namespace {

TEST(HeaderAt, TakesTheBytesFromTheOffsetOnlyWhenAllOfThemAreThere) {
  // Two 6-byte records: a 16-bit tag, then a 32-bit value.
  const auto bytes = ByteBuilder().Le16(1).Le32(0x11223344).Le16(2).Le32(0xAABBCCDD).Build();
  // The 12 bytes allow 6 + 6 but not 7 + 6. Offset 13 matters on its own: 12 - 13 in std::size_t
  // would wrap to a huge remainder.
  const struct {
    const char* Name;
    std::size_t At;
    std::optional<std::uint32_t> Value;
  } cases[] = {
      {"the first record", 0, 0x11223344},
      {"the last record, ending with the bytes", 6, 0xAABBCCDD},
      {"one byte past the last whole record", 7, std::nullopt},
      {"at the end", 12, std::nullopt},
      {"beyond the end", 13, std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    const auto record = HeaderAt<6>(bytes, row.At);
    // Ends the test on a mismatch, so the row's value is dereferenced below only when it exists.
    ASSERT_EQ(record.has_value(), row.Value.has_value());
    if (record) {
      EXPECT_EQ(record->Le32<2>(), *row.Value);
    }
  }
}

TEST(SumLe32Column, SumsEveryWholeFieldOfTheColumnModulo2To32) {
  // With a step of 6, fields start at 0, 6 and 12: 16 bytes complete the third, 15 do not. The
  // 0xFF filler would spoil the sum if read.
  const struct {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    std::uint32_t Expected;
  } cases[] = {
      {"no bytes", {}, 0},
      {"less than one field", ByteBuilder().U8(1).U8(2).U8(3).Build(), 0},
      {"one field", ByteBuilder().Le32(7).Build(), 7},
      {"fields 6 bytes apart, the last one ending the bytes",
       ByteBuilder().Le32(1).Fill(2, 0xFF).Le32(2).Fill(2, 0xFF).Le32(3).Build(), 6},
      {"a last field cut short is left out",
       ByteBuilder().Le32(1).Fill(2, 0xFF).Le32(2).Fill(2, 0xFF).Fill(3, 0xFF).Build(), 3},
      {"the sum wraps", ByteBuilder().Le32(0xFFFFFFFF).Fill(2).Le32(2).Build(), 1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(SumLe32Column(row.Bytes, 6), row.Expected);
  }
}

}  // namespace
}  // namespace zephran::testing
