#include "support/stm_fixture.h"

#include <algorithm>
#include <stdexcept>

#include "support/byte_builder.h"

namespace zephran::testing {

namespace {

constexpr std::size_t InstrumentCount = 31;
constexpr std::size_t OrderCount = 128;
constexpr std::uint8_t EndOfOrders = 99;
constexpr std::size_t PatternSize = 64 * 4 * 4;  // rows, channels, bytes per note

std::size_t ParagraphsFor(std::size_t bytes) { return (bytes + 15) / 16; }

}  // namespace

std::vector<std::uint8_t> StmFixture::Build() const {
  if (Samples.size() > InstrumentCount) throw std::logic_error("an STM song has 31 instruments");
  const std::size_t patternsEnd =
      48 + 32 * InstrumentCount + OrderCount + PatternSize * PatternCount;

  // Samples without a place of their own go behind the patterns and every placed sample.
  std::size_t next = ParagraphsFor(patternsEnd);
  for (const StmSampleFixture& sample : Samples) {
    if (sample.Paragraph) next = std::max(next, *sample.Paragraph + ParagraphsFor(sample.Length));
  }
  std::vector<std::uint16_t> paragraphs(Samples.size());
  for (std::size_t i = 0; i < Samples.size(); ++i) {
    if (Samples[i].Paragraph) {
      paragraphs[i] = *Samples[i].Paragraph;
    } else if (Samples[i].Length != 0) {
      if (next > 0xFFFF) throw std::logic_error("STM fixture does not fit in 1 MiB");
      paragraphs[i] = static_cast<std::uint16_t>(next);
      next += ParagraphsFor(Samples[i].Length);
    }
  }

  ByteBuilder song;
  song.Text(Title, 20)
      .Ascii("!Scream!")
      .U8(0x1A)
      .U8(2)  // type: module
      .U8(2)  // version 2.21
      .U8(21)
      .U8(0x60)  // tempo
      .U8(PatternCount)
      .U8(64)  // global volume
      .Fill(13);
  for (std::size_t i = 0; i < InstrumentCount; ++i) {
    const std::uint16_t length = i < Samples.size() ? Samples[i].Length : 0;
    song.Text(length != 0 ? "SAMPLE.RAW" : "", 12)
        .U8(0)
        .U8(0)  // instrument disk
        .Le16(i < Samples.size() ? paragraphs[i] : 0)
        .Le16(length)
        .Le16(0)       // loop start
        .Le16(0xFFFF)  // loop end: no loop
        .U8(64)        // volume
        .U8(0)
        .Le16(8448)  // playback rate of middle C
        .Fill(6);
  }
  for (std::size_t order = 0; order < OrderCount; ++order) {
    song.U8(order < PatternCount ? static_cast<std::uint8_t>(order) : EndOfOrders);
  }
  song.Fill(PatternSize * PatternCount);
  for (std::size_t i = 0; i < Samples.size(); ++i) {
    if (paragraphs[i] == 0) continue;  // data there would overwrite the header
    const std::size_t at = std::size_t{paragraphs[i]} * 16;
    for (std::size_t k = 0; k < Samples[i].Length; ++k) {
      song.PutU8At(at + k, static_cast<std::uint8_t>(i * 16 + k));
    }
  }
  return song.Build();
}

}  // namespace zephran::testing
