/*
 * Assembles IFF sound files in memory in two stages. The chunk functions return an id with its
 * payload bytes only; IffFixture::Build then adds the length fields and padding and wraps the
 * chunks in a FORM header. Chunks are written in the order of the vector, and nothing checks that
 * their counts agree with each other, so a test that changes the frames or the sample bytes has to
 * keep the two in step itself.
 */
#include "support/iff_fixture.h"

#include "support/byte_builder.h"

namespace zephran::testing {

namespace {

constexpr std::uint8_t Silence8 = 0;  // signed 8-bit samples

// An unsigned whole number as an 80-bit IEEE 754 extended float, as the common chunk stores
// its rate: sign and 15-bit exponent, then a 64-bit mantissa with its leading 1 explicit.
ByteBuilder& Extended80(ByteBuilder& bytes, std::uint32_t value) {
  // Zero has no leading 1 to find: the loop below would run past bit 0 into negative shifts.
  if (value == 0) return bytes.Fill(10);
  int highBit = 31;
  while ((value >> highBit & 1) == 0) --highBit;
  // Moves the highest set bit to bit 63. For 8000 highBit is 12, so the exponent is 16395 (400Bh)
  // and the mantissa begins FA00h.
  const std::uint64_t mantissa = std::uint64_t{value} << (63 - highBit);
  bytes.Be16(static_cast<std::uint16_t>(16383 + highBit));
  return bytes.Be32(static_cast<std::uint32_t>(mantissa >> 32))
      .Be32(static_cast<std::uint32_t>(mantissa));
}

ByteBuilder CommonFields(std::uint32_t frames, std::uint16_t channels, std::uint16_t bits,
                         std::uint32_t rate) {
  ByteBuilder data;
  data.Be16(channels).Be32(frames).Be16(bits);
  Extended80(data, rate);
  return data;
}

}  // namespace

IffChunk AiffComm(std::uint32_t frames, std::uint16_t channels, std::uint16_t bits,
                  std::uint32_t rate) {
  return {.Id = "COMM", .Data = CommonFields(frames, channels, bits, rate).Build()};
}

IffChunk AifcComm(std::uint32_t frames, std::uint16_t channels, std::uint16_t bits,
                  std::uint32_t rate) {
  const std::string name = "not compressed";
  ByteBuilder data = CommonFields(frames, channels, bits, rate);
  data.Ascii("NONE").U8(static_cast<std::uint8_t>(name.size())).Ascii(name);
  // 18 bytes of common fields, 4 of type, 1 of count and 14 of name make 37, so one zero brings it
  // to 38. Being part of Data, this byte counts in the chunk's length, unlike the pad byte Build
  // adds.
  if (data.Size() % 2 != 0) data.U8(0);  // the counted text is padded to even
  return {.Id = "COMM", .Data = data.Build()};
}

IffChunk AifcFver() {
  constexpr std::uint32_t Version1 = 0xA2805140;
  return {.Id = "FVER", .Data = ByteBuilder().Be32(Version1).Build()};
}

IffChunk Ssnd(std::size_t sampleBytes) {
  return {.Id = "SSND", .Data = ByteBuilder().Be32(0).Be32(0).Fill(sampleBytes, Silence8).Build()};
}

IffChunk Vhdr(std::uint32_t samples, std::uint16_t rate) {
  constexpr std::uint32_t FullVolume = 0x10000;  // 1.0 in 16.16 fixed point
  return {.Id = "VHDR",
          .Data = ByteBuilder()
                      .Be32(samples)  // one-shot part
                      .Be32(0)        // repeat part
                      .Be32(0)        // samples per cycle
                      .Be16(rate)
                      .U8(1)  // octaves
                      .U8(0)  // no compression
                      .Be32(FullVolume)
                      .Build()};
}

IffChunk Body(std::size_t sampleBytes) {
  return {.Id = "BODY", .Data = std::vector<std::uint8_t>(sampleBytes, Silence8)};
}

IffChunk Name(const std::string& text) {
  return {.Id = "NAME", .Data = ByteBuilder().Ascii(text).Build()};
}

std::vector<std::uint8_t> IffFixture::Build() const {
  ByteBuilder chunks;
  for (const IffChunk& chunk : Chunks) {
    const auto length = static_cast<std::uint32_t>(chunk.Data.size());
    // A stored length replaces the field alone: Data is still written whole, and padding goes by
    // its real size.
    chunks.Ascii(chunk.Id).Be32(chunk.StoredLength.value_or(length)).Append(chunk.Data);
    if (chunk.Padded && length % 2 != 0) chunks.U8(0);
  }
  // The form type's 4 bytes plus every chunk with its header and pad byte; the default AIFF gives
  // 4 + 26 + 116 = 146.
  const auto formLength = static_cast<std::uint32_t>(4 + chunks.Size());
  return ByteBuilder()
      .Ascii("FORM")
      .Be32(StoredFormLength.value_or(formLength))
      .Ascii(FormType)
      .Append(chunks.Bytes())
      .Build();
}

IffFixture AifcFixture() {
  return {.FormType = "AIFC", .Chunks = {AifcFver(), AifcComm(), Ssnd()}};
}

IffFixture Svx8Fixture() { return {.FormType = "8SVX", .Chunks = {Vhdr(), Name("demo"), Body()}}; }

}  // namespace zephran::testing
