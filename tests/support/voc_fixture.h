// Builds Creative Voice files block by block. Needs only the standard library and the byte
// builder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zephran::testing {

struct VocBlock {
  std::uint8_t Type = 1;
  std::vector<std::uint8_t> Data;  // the bytes after the length field
  // The 24-bit length field, when it is not the size of Data (a bogus or cut-off block).
  std::optional<std::uint32_t> StoredLength;
};

// Sound data of 8-bit mono samples (type 1): the rate as a time constant, codec 0, then the
// samples (silence unless given).
VocBlock SoundData8(std::size_t samples, std::uint8_t timeConstant = 0xA6);
// Sound data of the newer kind (type 9), as 16-bit and stereo files carry it: rate, bits per
// sample, channels, codec (4: signed 16-bit PCM), 4 reserved bytes, then the sample bytes.
VocBlock SoundData9(std::size_t sampleBytes, std::uint32_t rate = 44100, std::uint8_t bits = 16,
                    std::uint8_t channels = 2, std::uint16_t codec = 4);
// Silence (type 3): its length in samples - 1 and the rate as a time constant.
VocBlock Silence(std::uint16_t samples, std::uint8_t timeConstant = 0xA6);

struct VocFixture {
  // Every field has a valid default: a version 1.10 file of one 8-bit block and a terminator.
  // Where the header says the first block lies. The blocks are written at 26, or at this
  // offset when it is larger (zero bytes between).
  std::uint16_t FirstBlockOffset = 26;
  std::uint16_t Version = 0x010A;  // the check word after it is built from it
  std::vector<VocBlock> Blocks = {SoundData8(100)};
  bool Terminated = true;  // a type 0 byte after the last block

  std::vector<std::uint8_t> Build() const;
};

}  // namespace zephran::testing
