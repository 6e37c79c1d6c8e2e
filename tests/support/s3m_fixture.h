// Scream Tracker 3 modules built from named fields, laid out as the tracker saves them: the
// 96-byte header, the orders, the instrument and pattern parapointers, the channel panning
// table, then the instrument headers, the patterns and the sample data on paragraph bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zephran::testing {

inline constexpr std::uint8_t S3mLoopFlag = 0x01;
inline constexpr std::uint8_t S3mStereoFlag = 0x02;
inline constexpr std::uint8_t S3mSixteenBitFlag = 0x04;

struct S3mInstrumentFixture {
  bool Sampled = true;        // marked "SCRS"; false gives an AdLib instrument ("SCRI")
  std::uint16_t Length = 48;  // in samples: two bytes each when 16-bit, both channels when stereo
  std::uint8_t Flags = 0;
  std::uint16_t LengthHigh = 0;      // the high word of the 32-bit length field
  std::uint8_t ParapointerHigh = 0;  // the byte before the sample-data parapointer
  // Paragraphs from the module start; unset: the next free ones in the usual order.
  std::optional<std::uint16_t> HeaderParagraph;
  std::optional<std::uint16_t> SampleParagraph;

  // The bytes the sample data occupy in the module.
  std::size_t DataBytes() const;
};

struct S3mFixture {
  std::string Title = "demo song";
  std::vector<std::uint8_t> Orders = {0, 0xFF};
  std::uint16_t PatternCount = 1;
  bool PanningTable = true;
  std::vector<S3mInstrumentFixture> Instruments = {S3mInstrumentFixture{}};
  // The instrument count field, when it should not match the instruments built.
  std::optional<std::uint16_t> InstrumentCountField;

  // The whole module. Unless a header is placed behind them, the sample data end it.
  std::vector<std::uint8_t> Build() const;
  // Module offset of an instrument's parapointer.
  std::size_t ParapointerOffset(std::size_t instrument) const;
};

// One 80-byte instrument header whose sample data lie at `sampleParagraph`.
std::vector<std::uint8_t> BuildS3mInstrumentHeader(const S3mInstrumentFixture& instrument,
                                                   std::uint16_t sampleParagraph);

}  // namespace zephran::testing
