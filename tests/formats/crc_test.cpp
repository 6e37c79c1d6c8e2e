#include "formats/crc.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "support/slow_crc.h"

namespace zephran::testing {
namespace {

std::vector<std::uint8_t> BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator());
  return bytes;
}

// The catalogued check values over "123456789" of these parameter sets: CRC-32 04C11DB7h
// with init 0 and no final xor (CRC-32/CKSUM before its inversion), CRC-8/SMBUS, and
// CRC-16/UMTS.
TEST(Crc, CheckValuesOfTheThreePolynomials) {
  const auto check = BytesOf("123456789");
  EXPECT_EQ(OggCrc32(check), 0x89A1897Fu);
  EXPECT_EQ(FlacCrc8(check), 0xF4u);
  EXPECT_EQ(FlacCrc16(check), 0xFEE8u);
}

TEST(Crc, EmptyInputKeepsTheValueSoFar) {
  EXPECT_EQ(OggCrc32({}), 0u);
  EXPECT_EQ(OggCrc32({}, 0x12345678u), 0x12345678u);
  EXPECT_EQ(FlacCrc8({}, 0x5A), 0x5Au);
  EXPECT_EQ(FlacCrc16({}, 0xBEEF), 0xBEEFu);
}

// Lengths around the eight-byte steps of the table-driven code, and a long one.
TEST(Crc, AgreesWithTheBitwiseReferenceAtEveryLength) {
  for (const std::size_t size : {1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 64u, 65u, 4099u}) {
    SCOPED_TRACE(size);
    const auto bytes = RandomBytes(size, static_cast<unsigned>(size));
    EXPECT_EQ(OggCrc32(bytes), SlowOggCrc32(bytes));
    EXPECT_EQ(FlacCrc8(bytes), SlowFlacCrc8(bytes));
    EXPECT_EQ(FlacCrc16(bytes), SlowFlacCrc16(bytes));
  }
}

TEST(Crc, PiecesChainToTheWholeAtAnySplit) {
  const auto bytes = RandomBytes(50, 7);
  const std::span<const std::uint8_t> all = bytes;
  for (std::size_t split = 0; split <= bytes.size(); ++split) {
    SCOPED_TRACE(split);
    EXPECT_EQ(OggCrc32(all.subspan(split), OggCrc32(all.first(split))), OggCrc32(all));
    EXPECT_EQ(FlacCrc8(all.subspan(split), FlacCrc8(all.first(split))), FlacCrc8(all));
    EXPECT_EQ(FlacCrc16(all.subspan(split), FlacCrc16(all.first(split))), FlacCrc16(all));
  }
}

// A FLAC frame ends where the CRC-16 over everything up to there, its own field included,
// comes to 0; the frame walk relies on this.
TEST(Crc, BytesFollowedByTheirOwnBigEndianCrcSumToZero) {
  auto bytes = RandomBytes(1000, 3);
  const std::uint16_t crc16 = FlacCrc16(bytes);
  bytes.push_back(static_cast<std::uint8_t>(crc16 >> 8));
  bytes.push_back(static_cast<std::uint8_t>(crc16));
  EXPECT_EQ(FlacCrc16(bytes), 0u);
  bytes.back() ^= 1;
  EXPECT_NE(FlacCrc16(bytes), 0u);
}

// A long range summed from the CRCs of its blocks comes to the CRC of the whole, for bytes
// before the blocks of any length and several blocks in a row.
TEST(Crc, BlocksAppendedByTheirOwnCrcsSumToTheWhole) {
  for (const std::size_t before : {0, 1, 7, 1000}) {
    SCOPED_TRACE(before);
    const std::vector<std::uint8_t> bytes = RandomBytes(before + 3 * 1024, 11);
    const std::span<const std::uint8_t> all = bytes;
    std::uint32_t ogg = OggCrc32(all.first(before));
    std::uint16_t flac = FlacCrc16(all.first(before));
    for (std::size_t block = 0; block < 3; ++block) {
      const auto blockBytes = all.subspan(before + block * 1024, 1024);
      ogg = OggCrc32AppendBlock(ogg, OggCrc32(blockBytes));
      flac = FlacCrc16AppendBlock(flac, FlacCrc16(blockBytes));
    }
    EXPECT_EQ(ogg, SlowOggCrc32(all));
    EXPECT_EQ(flac, SlowFlacCrc16(all));
  }
}

}  // namespace
}  // namespace zephran::testing
