#include "formats/crc.h"

#include <array>
#include <cstddef>

namespace zephran {

namespace {

// Tables for an MSB-first CRC of Width bits that takes eight bytes per step: Table[0] is the
// classic one-byte table, Table[k] advances a byte's remainder by k further zero bytes.
template <typename Word, int Width, Word Polynomial>
struct SlicedTables {
  static constexpr int Slices = 8;
  static constexpr Word TopBit = Word{1} << (Width - 1);
  static constexpr Word Mask = static_cast<Word>(TopBit | (TopBit - 1));
  std::array<std::array<Word, 256>, Slices> Table{};

  constexpr SlicedTables() {
    for (unsigned byte = 0; byte < 256; ++byte) {
      Word remainder = static_cast<Word>(Word(byte) << (Width - 8));
      for (int bit = 0; bit < 8; ++bit) {
        remainder = static_cast<Word>((remainder & TopBit) ? (remainder << 1) ^ Polynomial
                                                           : remainder << 1) &
                    Mask;
      }
      Table[0][byte] = remainder;
    }
    for (int slice = 1; slice < Slices; ++slice) {
      for (unsigned byte = 0; byte < 256; ++byte)
        Table[slice][byte] = AddZeroByte(Table[slice - 1][byte]);
    }
  }

  constexpr Word AddZeroByte(Word crc) const {
    return static_cast<Word>((crc << 8) ^ Table[0][crc >> (Width - 8)]) & Mask;
  }
  constexpr Word AddByte(Word crc, std::uint8_t byte) const {
    return static_cast<Word>((crc << 8) ^ Table[0][(crc >> (Width - 8)) ^ byte]) & Mask;
  }
};

// Eight bytes at a time: the CRC so far is folded into the first bytes of the block, and each
// byte's contribution is looked up already advanced past the bytes that follow it in the block.
template <typename Word, int Width, Word Polynomial>
Word Sum(const SlicedTables<Word, Width, Polynomial>& tables, std::span<const std::uint8_t> bytes,
         Word crc) {
  constexpr int Slices = SlicedTables<Word, Width, Polynomial>::Slices;
  constexpr int CrcBytes = Width / 8;
  const auto& t = tables.Table;
  std::size_t at = 0;
  for (; bytes.size() - at >= Slices; at += Slices) {
    std::array<std::uint8_t, Slices> block{};
    for (int i = 0; i < Slices; ++i) block[i] = bytes[at + i];
    for (int i = 0; i < CrcBytes; ++i) {
      block[i] ^= static_cast<std::uint8_t>(crc >> (Width - 8 * (i + 1)));
    }
    Word next = 0;
    for (int i = 0; i < Slices; ++i) next ^= t[Slices - 1 - i][block[i]];
    crc = next;
  }
  for (; at < bytes.size(); ++at) crc = tables.AddByte(crc, bytes[at]);
  return crc;
}

constexpr SlicedTables<std::uint32_t, 32, 0x04C11DB7u> Crc32Tables;
constexpr SlicedTables<std::uint16_t, 16, 0x8005u> Crc16Tables;
constexpr SlicedTables<std::uint8_t, 8, 0x07u> Crc8Tables;

// The remainder of a 32-bit CRC advanced past OggCrcBlockSize zero bytes, byte by byte of the
// remainder: the advance is linear, so the four lookups sum to it, and each entry is the sum of
// the advances of its bits.
struct BlockAdvance {
  std::array<std::array<std::uint32_t, 256>, 4> Table{};

  constexpr BlockAdvance() {
    const auto& t = Crc32Tables.Table;
    std::array<std::uint32_t, 32> bits{};
    for (int bit = 0; bit < 32; ++bit) {
      std::uint32_t crc = std::uint32_t{1} << bit;
      for (std::size_t zeros = 0; zeros < OggCrcBlockSize; zeros += 8) {
        crc =
            t[7][crc >> 24] ^ t[6][(crc >> 16) & 0xFF] ^ t[5][(crc >> 8) & 0xFF] ^ t[4][crc & 0xFF];
      }
      bits[static_cast<std::size_t>(bit)] = crc;
    }
    for (std::size_t position = 0; position < 4; ++position) {
      for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t sum = 0;
        for (std::size_t bit = 0; bit < 8; ++bit) {
          if (byte >> bit & 1) sum ^= bits[24 - 8 * position + bit];
        }
        Table[position][byte] = sum;
      }
    }
  }

  constexpr std::uint32_t Advance(std::uint32_t crc) const {
    return Table[0][crc >> 24] ^ Table[1][(crc >> 16) & 0xFF] ^ Table[2][(crc >> 8) & 0xFF] ^
           Table[3][crc & 0xFF];
  }
};

// Built when the program starts where a compiler cannot evaluate the loops at compile time.
const BlockAdvance OggBlockAdvance;

// The same for the 16-bit CRC past FlacCrcBlockSize zero bytes.
struct Block16Advance {
  std::array<std::array<std::uint16_t, 256>, 2> Table{};

  constexpr Block16Advance() {
    const auto& t = Crc16Tables.Table;
    std::array<std::uint16_t, 16> bits{};
    for (std::size_t bit = 0; bit < 16; ++bit) {
      auto crc = static_cast<std::uint16_t>(1u << bit);
      for (std::size_t zeros = 0; zeros < FlacCrcBlockSize; zeros += 8) {
        crc = static_cast<std::uint16_t>(t[7][crc >> 8] ^ t[6][crc & 0xFF]);
      }
      bits[bit] = crc;
    }
    for (std::size_t position = 0; position < 2; ++position) {
      for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint16_t sum = 0;
        for (std::size_t bit = 0; bit < 8; ++bit) {
          if (byte >> bit & 1) sum = static_cast<std::uint16_t>(sum ^ bits[8 - 8 * position + bit]);
        }
        Table[position][byte] = sum;
      }
    }
  }

  std::uint16_t Advance(std::uint16_t crc) const {
    return static_cast<std::uint16_t>(Table[0][crc >> 8] ^ Table[1][crc & 0xFF]);
  }
};

const Block16Advance FlacBlockAdvance;

}  // namespace

std::uint16_t FlacCrc16AppendBlock(std::uint16_t crc, std::uint16_t blockCrc) {
  return static_cast<std::uint16_t>(FlacBlockAdvance.Advance(crc) ^ blockCrc);
}

std::uint32_t OggCrc32AppendBlock(std::uint32_t crc, std::uint32_t blockCrc) {
  return OggBlockAdvance.Advance(crc) ^ blockCrc;
}

std::uint32_t OggCrc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  return Sum(Crc32Tables, bytes, crc);
}

std::uint16_t FlacCrc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  return Sum(Crc16Tables, bytes, crc);
}

std::uint8_t FlacCrc8(std::span<const std::uint8_t> bytes, std::uint8_t crc) {
  for (const std::uint8_t byte : bytes) crc = Crc8Tables.AddByte(crc, byte);
  return crc;
}

}  // namespace zephran
