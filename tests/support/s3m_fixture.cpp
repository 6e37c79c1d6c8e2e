/*
 * Lays out a module in two stages. Build first gives every header, pattern and sample a paragraph,
 * then appends the fixed header, orders and parapointers in sequence and writes the placed blocks
 * at their offsets. The paragraphs must be settled first because the parapointers and instrument
 * headers store them. Explicit placements and odd field values are written as given, which lets a
 * test build inconsistent modules.
 */
#include "support/s3m_fixture.h"

#include <algorithm>
#include <stdexcept>

#include "support/byte_builder.h"

namespace zephran::testing {

namespace {

constexpr std::size_t HeaderParagraphs = 5;        // 80 bytes
constexpr std::size_t PackedPatternSize = 2 + 64;  // length word and 64 empty rows
constexpr std::uint8_t ChannelOff = 0xFF;

// Rounds up: 80 bytes take 5 paragraphs, 81 take 6, and 0 take none.
std::size_t ParagraphsFor(std::size_t bytes) { return (bytes + 15) / 16; }

std::uint16_t AsParagraph(std::size_t paragraph) {
  // Parapointers are stored in 16 bits here; without this check the cast would silently wrap to a
  // low paragraph.
  if (paragraph > 0xFFFF) throw std::logic_error("S3M fixture does not fit in 1 MiB");
  return static_cast<std::uint16_t>(paragraph);
}

void PutBytesAt(ByteBuilder& module, std::size_t offset, const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) module.PutU8At(offset + i, bytes[i]);
}

// Unsigned sample data: a ramp, different for each instrument.
std::vector<std::uint8_t> SampleData(std::size_t bytes, std::size_t instrument) {
  std::vector<std::uint8_t> data(bytes);
  // The cast wraps at 256: instrument 1 starts at 16 and is back at 0 from byte 240.
  for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<std::uint8_t>(instrument * 16 + i);
  return data;
}

}  // namespace

// Both flags double the size, so 48 samples in 16-bit stereo take 192 bytes. LengthHigh is not
// counted: it changes the header field without adding data.
std::size_t S3mInstrumentFixture::DataBytes() const {
  if (!Sampled) return 0;
  std::size_t bytes = Length;
  if (Flags & S3mSixteenBitFlag) bytes *= 2;
  if (Flags & S3mStereoFlag) bytes *= 2;
  return bytes;
}

// The fields must add up to 80 bytes, the five paragraphs that Build reserves for each header.
std::vector<std::uint8_t> BuildS3mInstrumentHeader(const S3mInstrumentFixture& instrument,
                                                   std::uint16_t sampleParagraph) {
  return ByteBuilder()
      .U8(instrument.Sampled ? 1 : 2)  // type: sample or AdLib melody
      .Text("SAMPLE.RAW", 12)
      .U8(instrument.ParapointerHigh)
      .Le16(sampleParagraph)
      .Le16(instrument.Length)
      .Le16(instrument.LengthHigh)
      .Le32(0)  // loop begin
      .Le32(0)  // loop end
      .U8(64)   // volume
      .U8(0)    // reserved
      .U8(0)    // not packed
      .U8(instrument.Flags)
      .Le32(8363)  // playback rate of middle C
      .Fill(12)
      .Text("demo sample", 28)
      .Ascii(instrument.Sampled ? "SCRS" : "SCRI")
      .Build();
}

std::size_t S3mFixture::ParapointerOffset(std::size_t instrument) const {
  // With two orders, instrument 0 has its pointer at 98 and instrument 1 at 100. Passing the
  // instrument count gives the end of these pointers, which Build uses to size the tables.
  return 96 + Orders.size() + 2 * instrument;
}

std::vector<std::uint8_t> S3mFixture::Build() const {
  const std::size_t instruments = Instruments.size();
  // For the default fixture this is 98 + 2 + 2 + 32 = 134 bytes, so the header goes to paragraph
  // 9, the pattern to 14 and the sample data to 19, byte 304.
  const std::size_t tablesEnd =
      ParapointerOffset(instruments) + 2 * PatternCount + (PanningTable ? 32 : 0);

  // Headers, then patterns, each on the next free paragraph.
  std::size_t next = ParagraphsFor(tablesEnd);
  std::vector<std::uint16_t> headerAt(instruments);
  for (std::size_t i = 0; i < instruments; ++i) {
    if (const auto placed = Instruments[i].HeaderParagraph) {
      // A placed header does not advance `next`, so the following headers and patterns close up as
      // if it were not there.
      headerAt[i] = *placed;
    } else {
      headerAt[i] = AsParagraph(next);
      next += HeaderParagraphs;
    }
  }
  std::vector<std::uint16_t> patternAt(PatternCount);
  for (auto& paragraph : patternAt) {
    paragraph = AsParagraph(next);
    next += ParagraphsFor(PackedPatternSize);
  }
  // Sample data without a place of their own go behind everything placed so far.
  for (const S3mInstrumentFixture& instrument : Instruments) {
    // All placements are taken into account before any sample is assigned, so a later instrument's
    // fixed place also pushes earlier automatic samples behind it.
    if (instrument.HeaderParagraph)
      next = std::max(next, *instrument.HeaderParagraph + HeaderParagraphs);
    if (instrument.SampleParagraph) {
      next = std::max(next, *instrument.SampleParagraph + ParagraphsFor(instrument.DataBytes()));
    }
  }
  std::vector<std::uint16_t> sampleAt(instruments);
  for (std::size_t i = 0; i < instruments; ++i) {
    if (const auto placed = Instruments[i].SampleParagraph) {
      sampleAt[i] = *placed;
    } else if (Instruments[i].Sampled) {
      // An AdLib instrument without a place skips this and keeps paragraph 0; its DataBytes is 0,
      // so nothing is written over the module header.
      sampleAt[i] = AsParagraph(next);
      next += ParagraphsFor(Instruments[i].DataBytes());
    }
  }

  ByteBuilder module;
  module.Text(Title, 28)
      .U8(0x1A)
      .U8(16)  // type: ST3 module
      .Le16(0)
      .Le16(static_cast<std::uint16_t>(Orders.size()))
      .Le16(InstrumentCountField.value_or(static_cast<std::uint16_t>(instruments)))
      .Le16(PatternCount)
      .Le16(0)       // flags
      .Le16(0x1320)  // made with version 3.20
      .Le16(2)       // unsigned samples
      .Ascii("SCRM")
      .U8(64)    // global volume
      .U8(6)     // speed
      .U8(125)   // tempo
      .U8(0xB0)  // stereo, master volume 48
      .U8(16)    // click removal
      .U8(PanningTable ? 0xFC : 0)
      .Fill(8)
      .Le16(0);  // no special data
  // Four channels, left, right, right, left; the others off.
  module.U8(0).U8(8).U8(9).U8(1).Fill(28, ChannelOff);
  for (std::uint8_t order : Orders) module.U8(order);
  for (std::uint16_t paragraph : headerAt) module.Le16(paragraph);
  for (std::uint16_t paragraph : patternAt) module.Le16(paragraph);
  if (PanningTable) {
    for (int channel = 0; channel < 32; ++channel) module.U8(channel % 2 ? 0x2C : 0x23);
  }

  for (std::size_t i = 0; i < instruments; ++i) {
    PutBytesAt(module, std::size_t{headerAt[i]} * 16,
               BuildS3mInstrumentHeader(Instruments[i], sampleAt[i]));
  }
  for (std::uint16_t paragraph : patternAt) {
    // The length word counts itself: 66 for 64 row bytes.
    PutBytesAt(module, std::size_t{paragraph} * 16,
               ByteBuilder().Le16(PackedPatternSize).Fill(64).Build());
  }
  // Sample data are written last.
  for (std::size_t i = 0; i < instruments; ++i) {
    PutBytesAt(module, std::size_t{sampleAt[i]} * 16, SampleData(Instruments[i].DataBytes(), i));
  }
  return module.Build();
}

}  // namespace zephran::testing
