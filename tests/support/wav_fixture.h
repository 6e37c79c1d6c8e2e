// Builds RIFF wave files. Needs only the standard library and the byte builder.
#pragma once

#include <cstdint>
#include <vector>

namespace zephran::testing {

// A RIFF wave of 12 + dataBytes bytes: "RIFF", its length field as the format has it, "WAVE",
// then `dataBytes` bytes of 8-bit silence (0x80).
std::vector<std::uint8_t> BuildWave(std::uint32_t dataBytes);

// A playable wave: a "fmt " chunk for 8-bit mono PCM at 8,000 samples per second, then the
// samples in a "data" chunk.
std::vector<std::uint8_t> BuildPcmWave(const std::vector<std::uint8_t>& samples);

}  // namespace zephran::testing
