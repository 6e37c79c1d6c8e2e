// Builds WavPack streams block by block. Needs only the standard library and the byte builder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zephran::testing {

// The flags of a block header that the fixtures set.
namespace wavpack_flags {
inline constexpr std::uint32_t TwoBytesPerSample = 1;  // bytes per sample, less one
inline constexpr std::uint32_t Mono = 1u << 2;
inline constexpr std::uint32_t Initial = 1u << 11;
inline constexpr std::uint32_t Final = 1u << 12;
inline constexpr int ShiftAt = 13;
inline constexpr int SampleRateAt = 23;
inline constexpr std::uint32_t Rate44100 = 9u << SampleRateAt;
inline constexpr std::uint32_t Rate22050 = 6u << SampleRateAt;
inline constexpr std::uint32_t Dsd = 1u << 31;
}  // namespace wavpack_flags

// One block: the 32-byte header and DataBytes bytes of block data.
struct WavPackBlockFields {
  std::uint16_t Version = 0x407;
  std::uint32_t TotalSamples = 0xFFFFFFFFu;  // lower 32 bits; all ones is unknown
  std::uint8_t TotalSamplesUpper = 0;
  std::uint64_t Index = 0;  // 40 bits
  std::uint32_t Samples = 1000;
  std::uint32_t Flags = wavpack_flags::TwoBytesPerSample | wavpack_flags::Mono |
                        wavpack_flags::Initial | wavpack_flags::Final | wavpack_flags::Rate44100;
  std::size_t DataBytes = 64;
  std::optional<std::uint32_t> StoredSize;  // the size field, when it is not the true one

  std::vector<std::uint8_t> Build() const;
};

struct WavPackFixture {
  // Every field has a valid default: a 16-bit mono stream at 44,100 Hz in three blocks of 1,000
  // samples, its total of 3,000 samples in the first block, as the encoder writes it.
  std::size_t Groups = 3;
  std::size_t BlocksPerGroup = 1;  // 2 or more: a multichannel stream, one block per channel pair
  std::uint32_t SamplesPerBlock = 1000;
  std::optional<std::uint32_t> TotalSamples;  // the first block's total: the true one when unset
  bool TotalUnknown = false;                  // FFFFFFFFh in every block, as from a pipe
  std::uint32_t StreamFlags = wavpack_flags::TwoBytesPerSample | wavpack_flags::Rate44100;
  std::size_t DataBytes = 64;
  std::uint16_t Version = 0x407;

  // The stream's blocks, for a test to change one before building them.
  std::vector<WavPackBlockFields> Blocks() const;
  std::vector<std::uint8_t> Build() const;
};

// Blocks back to back.
std::vector<std::uint8_t> BuildWavPackBlocks(const std::vector<WavPackBlockFields>& blocks);

}  // namespace zephran::testing
