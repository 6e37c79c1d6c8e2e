/*
 * Writes a MultiTracker module front to back in one pass, with the counts in the header taken from
 * the same fields that later set how much is written. The parts have no offsets stored, so their
 * order and sizes alone let a reader find them.
 */
#include "support/mtm_fixture.h"

#include <stdexcept>

#include "support/byte_builder.h"

namespace zephran::testing {

namespace {

constexpr std::size_t OrderTableSize = 128;
constexpr std::size_t TrackSize = 64 * 3;  // rows, bytes per note
constexpr std::size_t PatternChannels = 32;
constexpr std::uint32_t MaxStoredSample = 1 << 24;

}  // namespace

std::vector<std::uint8_t> MtmFixture::Build() const {
  // The header keeps the count in one byte, where 256 would become 0.
  if (SampleLengths.size() > 255) throw std::logic_error("an MTM module has at most 255 samples");
  ByteBuilder module;
  module.Ascii("MTM")
      .U8(0x10)  // version 1.0
      .Text(Title, 20)
      .Le16(TrackCount)
      .U8(LastPattern)
      .U8(LastOrder)
      .Le16(static_cast<std::uint16_t>(Comment.size()))
      .U8(static_cast<std::uint8_t>(SampleLengths.size()))
      .U8(0)   // attributes
      .U8(64)  // rows per track
      .U8(Channels);
  for (std::size_t channel = 0; channel < 32; ++channel) module.U8(channel % 2 ? 12 : 3);
  for (std::uint32_t length : SampleLengths) {
    module.Text("demo sample", 22)
        .Le32(length)
        .Le32(0)  // loop start
        .Le32(0)  // loop end
        .U8(0)    // finetune
        .U8(64)   // volume
        .U8(0);   // 8-bit
  }
  module.Fill(OrderTableSize);  // every order plays pattern 0
  // 192 zero bytes a track, so 768 for the default four.
  module.Fill(TrackSize * TrackCount);
  // Every pattern plays tracks 1, 2, ... on its first channels; track 0 is the empty one.
  for (std::size_t pattern = 0; pattern <= LastPattern; ++pattern) {
    for (std::size_t channel = 0; channel < PatternChannels; ++channel) {
      const bool used = channel < Channels && channel < TrackCount;
      module.Le16(used ? static_cast<std::uint16_t>(channel + 1) : 0);
    }
  }
  module.Ascii(Comment);
  if (!SampleData) return module.Build();
  for (std::size_t k = 0; k < SampleLengths.size(); ++k) {
    if (SampleLengths[k] > MaxStoredSample) throw std::logic_error("sample too long to store");
    for (std::uint32_t i = 0; i < SampleLengths[k]; ++i) {
      // Starts sample k at 16 * k and counts up, wrapping after 255, so neighbouring samples
      // differ from their first byte.
      module.U8(static_cast<std::uint8_t>(k * 16 + i));
    }
  }
  return module.Build();
}

}  // namespace zephran::testing
