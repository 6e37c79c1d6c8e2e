// The check sums of Ogg pages and FLAC frames: MSB-first CRCs with an initial value of 0 and no
// final inversion. Each takes the value over earlier bytes, so that a long range can be summed
// piece by piece; the CRC of bytes followed by their own big-endian CRC is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zephran {

// Ogg page CRC-32: polynomial 04C11DB7h.
std::uint32_t OggCrc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// The Ogg CRC-32 of bytes A followed by a block B of OggCrcBlockSize bytes, from the CRC of A
// (`crc`) and the CRC of B alone: a long range is summed from the sums of its blocks.
inline constexpr std::size_t OggCrcBlockSize = 1024;
std::uint32_t OggCrc32AppendBlock(std::uint32_t crc, std::uint32_t blockCrc);

// FLAC frame header CRC-8: polynomial 07h.
std::uint8_t FlacCrc8(std::span<const std::uint8_t> bytes, std::uint8_t crc = 0);

// FLAC frame CRC-16: polynomial 8005h.
std::uint16_t FlacCrc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);

// The FLAC CRC-16 of bytes A followed by a block B of FlacCrcBlockSize bytes, from the CRC of A
// and the CRC of B alone.
inline constexpr std::size_t FlacCrcBlockSize = 1024;
std::uint16_t FlacCrc16AppendBlock(std::uint16_t crc, std::uint16_t blockCrc);

}  // namespace zephran
