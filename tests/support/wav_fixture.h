// Builds RIFF wave files. Needs only the standard library and the byte builder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zephran::testing {

// A RIFF wave of 12 + dataBytes bytes: "RIFF", its length field as the format has it, "WAVE",
// then `dataBytes` bytes of 8-bit silence (0x80).
std::vector<std::uint8_t> BuildWave(std::uint32_t dataBytes);

// A playable wave: a "fmt " chunk for 8-bit mono PCM at 8,000 samples per second, then the
// samples in a "data" chunk.
std::vector<std::uint8_t> BuildPcmWave(const std::vector<std::uint8_t>& samples);

struct RiffChunk {
  std::string Id = "data";         // four characters
  std::vector<std::uint8_t> Data;  // the bytes after the length field
  // The length field, when it is not the size of Data (a bogus or cut-off chunk).
  std::optional<std::uint32_t> StoredLength;
  bool Padded = true;  // a zero byte after data of odd size, as the format has it
};

// A format chunk of the fields every wave has: tag, channels, rate, bytes per second, block
// size, bits per sample; its block size and byte rate follow from the others unless given.
struct WaveFormat {
  std::uint16_t Tag = 1;  // PCM
  std::uint16_t Channels = 1;
  std::uint32_t SampleRate = 8000;
  std::uint16_t Bits = 8;
  std::optional<std::uint16_t> BlockAlign;
  std::optional<std::uint32_t> BytesPerSecond;  // the rate times the block size unless given
  std::size_t Size = 16;  // the chunk's length: 14 leaves the bits out, more adds zero bytes

  RiffChunk Chunk() const;
};

struct WaveFixture {
  // Every field has a valid default: 100 bytes of 8-bit mono PCM at 8,000 samples per second.
  std::string FormType = "WAVE";
  std::vector<RiffChunk> Chunks = {WaveFormat{}.Chunk(),
                                   {.Data = std::vector<std::uint8_t>(100, 0x80)}};
  // The RIFF length field, when it is not the length of the chunks as written.
  std::optional<std::uint32_t> StoredRiffLength;

  std::vector<std::uint8_t> Build() const;
};

}  // namespace zephran::testing
