/*
 * Assembles a Creative Voice file in memory: helpers make the data of single blocks, and Build
 * writes the header, the blocks in their order and an optional terminator. The length and offset
 * fields can be made to disagree with the bytes written.
 */
#include "support/voc_fixture.h"

#include <algorithm>

#include "support/byte_builder.h"

namespace zephran::testing {

namespace {

constexpr std::size_t HeaderSize = 26;
constexpr std::uint8_t Silence8 = 0x80;  // unsigned 8-bit samples

}  // namespace

VocBlock SoundData8(std::size_t samples, std::uint8_t timeConstant) {
  return {.Type = 1, .Data = ByteBuilder().U8(timeConstant).U8(0).Fill(samples, Silence8).Build()};
}

VocBlock SoundData9(std::size_t sampleBytes, std::uint32_t rate, std::uint8_t bits,
                    std::uint8_t channels, std::uint16_t codec) {
  return {.Type = 9,
          .Data = ByteBuilder()
                      .Le32(rate)
                      .U8(bits)
                      .U8(channels)
                      .Le16(codec)
                      .Le32(0)
                      .Fill(sampleBytes)
                      .Build()};
}

// The field holds the count less one: 100 samples are stored as 99, and 0 wraps to 65535.
VocBlock Silence(std::uint16_t samples, std::uint8_t timeConstant) {
  return {
      .Type = 3,
      .Data = ByteBuilder().Le16(static_cast<std::uint16_t>(samples - 1)).U8(timeConstant).Build()};
}

std::vector<std::uint8_t> VocFixture::Build() const {
  ByteBuilder file;
  // The check word is the inverted version plus 1234h, cut to 16 bits: 010Ah gives FEF5h, then
  // 1129h.
  file.Ascii("Creative Voice File")
      .U8(0x1A)
      .Le16(FirstBlockOffset)
      .Le16(Version)
      .Le16(static_cast<std::uint16_t>(~Version + 0x1234));
  file.PadTo(std::max<std::size_t>(HeaderSize, FirstBlockOffset));
  for (const VocBlock& block : Blocks) {
    const auto length = static_cast<std::uint32_t>(block.Data.size());
    // StoredLength changes the field alone; the bytes of Data are written in full either way.
    file.U8(block.Type).Le24(block.StoredLength.value_or(length)).Append(block.Data);
  }
  if (Terminated) file.U8(0);
  return file.Build();
}

}  // namespace zephran::testing
