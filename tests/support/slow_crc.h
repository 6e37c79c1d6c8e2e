// Bit-at-a-time CRCs, written from the polynomials alone: an independent reference for the
// product's table-driven ones, and the check sums the fixtures write. MSB first, initial value
// 0, no final inversion.
#pragma once

#include <cstdint>
#include <span>

namespace zephran::testing {

template <typename Word, int Width>
Word SlowCrc(std::span<const std::uint8_t> bytes, Word polynomial) {
  const std::uint64_t top = std::uint64_t{1} << (Width - 1);
  const std::uint64_t mask = (top << 1) - 1;
  std::uint64_t crc = 0;
  for (const std::uint8_t byte : bytes) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool feedback = ((crc & top) != 0) != (((byte >> bit) & 1) != 0);
      crc = (crc << 1) & mask;
      if (feedback) crc ^= polynomial;
    }
  }
  return static_cast<Word>(crc);
}

inline std::uint32_t SlowOggCrc32(std::span<const std::uint8_t> bytes) {
  return SlowCrc<std::uint32_t, 32>(bytes, 0x04C11DB7u);
}
inline std::uint8_t SlowFlacCrc8(std::span<const std::uint8_t> bytes) {
  return SlowCrc<std::uint8_t, 8>(bytes, 0x07u);
}
inline std::uint16_t SlowFlacCrc16(std::span<const std::uint8_t> bytes) {
  return SlowCrc<std::uint16_t, 16>(bytes, 0x8005u);
}

}  // namespace zephran::testing
