#include "support/wav_fixture.h"

#include "support/byte_builder.h"

namespace zephran::testing {

std::vector<std::uint8_t> BuildWave(std::uint32_t dataBytes) {
  return ByteBuilder()
      .Ascii("RIFF")
      .Le32(dataBytes + 4)
      .Ascii("WAVE")
      .Fill(dataBytes, 0x80)
      .Build();
}

std::vector<std::uint8_t> BuildPcmWave(const std::vector<std::uint8_t>& samples) {
  constexpr std::uint32_t FormatChunkSize = 16;
  constexpr std::uint32_t SampleRate = 8000;
  const auto dataBytes = static_cast<std::uint32_t>(samples.size());
  return ByteBuilder()
      .Ascii("RIFF")
      .Le32(4 + 8 + FormatChunkSize + 8 + dataBytes)
      .Ascii("WAVE")
      .Ascii("fmt ")
      .Le32(FormatChunkSize)
      .Le16(1)  // PCM
      .Le16(1)  // mono
      .Le32(SampleRate)
      .Le32(SampleRate)  // bytes per second
      .Le16(1)           // bytes per sample frame
      .Le16(8)           // bits per sample
      .Ascii("data")
      .Le32(dataBytes)
      .Append(samples)
      .Build();
}

}  // namespace zephran::testing
