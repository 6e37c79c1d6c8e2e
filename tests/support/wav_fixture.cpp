/*
 * Assembles RIFF waves in memory, either directly with fixed fields or from a list of chunks whose
 * stored lengths may be false. Lengths are taken from the bytes at hand unless a field overrides
 * them.
 */
#include "support/wav_fixture.h"

#include "support/byte_builder.h"

namespace zephran::testing {

std::vector<std::uint8_t> BuildWave(std::uint32_t dataBytes) {
  // The RIFF length leaves out its own 8 leading bytes: 100 data bytes give 104 in a file of 112.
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

RiffChunk WaveFormat::Chunk() const {
  // Bits are rounded up to whole bytes: 12 bits in 2 channels give 2 * 2 = 4.
  const auto align = BlockAlign.value_or(static_cast<std::uint16_t>(Channels * ((Bits + 7) / 8)));
  ByteBuilder data;
  // A given BlockAlign also feeds the default byte rate, since both use the same value.
  data.Le16(Tag)
      .Le16(Channels)
      .Le32(SampleRate)
      .Le32(BytesPerSecond.value_or(SampleRate * align))
      .Le16(align)
      .Le16(Bits);
  auto bytes = data.Build();
  // The fields fill 16 bytes, so 14 cuts off the bits and 18 adds two zero bytes.
  bytes.resize(Size);
  return {.Id = "fmt ", .Data = bytes};
}

std::vector<std::uint8_t> WaveFixture::Build() const {
  ByteBuilder body;
  body.Ascii(FormType);
  for (const RiffChunk& chunk : Chunks) {
    const auto length = static_cast<std::uint32_t>(chunk.Data.size());
    body.Ascii(chunk.Id).Le32(chunk.StoredLength.value_or(length)).Append(chunk.Data);
    // Padding goes by the real size, not StoredLength. The pad byte is outside the chunk's length
    // but counts towards the RIFF length.
    if (chunk.Padded && length % 2 == 1) body.U8(0);
  }
  const auto length = static_cast<std::uint32_t>(body.Size());
  return ByteBuilder()
      .Ascii("RIFF")
      .Le32(StoredRiffLength.value_or(length))
      .Append(body.Build())
      .Build();
}

}  // namespace zephran::testing
