#include "support/xm_fixture.h"

#include <stdexcept>

#include "support/byte_builder.h"

namespace zephran::testing {

namespace {

constexpr std::size_t HeaderSizeField = 60;
constexpr std::uint32_t HeaderFieldsSize = 20;  // header size to tempo and speed
constexpr std::uint32_t PatternHeaderFields = 9;
constexpr std::uint32_t InstrumentHeaderFields = 29;  // up to the sample count
constexpr std::uint8_t EmptyNote = 0x80;              // a packed note with no fields

void AppendPattern(ByteBuilder& file, const XmPattern& pattern) {
  if (pattern.HeaderLength < PatternHeaderFields)
    throw std::logic_error("pattern header too short");
  const std::size_t start = file.Size();
  file.Le32(pattern.HeaderLength).U8(0).Le16(pattern.Rows).Le16(pattern.PackedSize);
  file.PadTo(start + pattern.HeaderLength).Fill(pattern.PackedSize, EmptyNote);
}

void AppendInstrument(ByteBuilder& file, const XmInstrument& instrument) {
  if (instrument.HeaderSize < InstrumentHeaderFields) {
    throw std::logic_error("instrument header too short");
  }
  const std::size_t start = file.Size();
  const auto samples = static_cast<std::uint16_t>(instrument.Samples.size());
  file.Le32(instrument.HeaderSize).Text("instrument", 22).U8(0).Le16(samples);
  if (instrument.HeaderSize >= InstrumentHeaderFields + 4) file.Le32(40);  // sample header size
  file.PadTo(start + instrument.HeaderSize);
  for (const XmSample& sample : instrument.Samples) {
    file.Le32(sample.StoredLength.value_or(sample.Length))
        .Le32(0)  // loop start
        .Le32(0)  // loop length
        .U8(64)   // volume
        .U8(0)    // finetune
        .U8(0)    // 8-bit, no loop
        .U8(128)  // panning
        .U8(0)    // relative note
        .U8(0)    // reserved
        .Text("sample", 22);
  }
  for (const XmSample& sample : instrument.Samples) file.Fill(sample.Length);  // silence
}

}  // namespace

std::vector<std::uint8_t> XmFixture::Build() const {
  if (HeaderSize < HeaderFieldsSize) throw std::logic_error("header size below its own fields");
  ByteBuilder file;
  file.Ascii("Extended Module: ")
      .Text(Title, 20)
      .U8(0x1A)
      .Text("ZEPHRAN fixture", 20)
      .Le16(0x0104)  // version
      .Le32(StoredHeaderSize.value_or(HeaderSize))
      .Le16(1)  // song length
      .Le16(0)  // restart position
      .Le16(Channels)
      .Le16(static_cast<std::uint16_t>(Patterns.size()))
      .Le16(static_cast<std::uint16_t>(Instruments.size()))
      .Le16(1)                               // linear frequency table
      .Le16(6)                               // speed
      .Le16(125);                            // tempo
  file.PadTo(HeaderSizeField + HeaderSize);  // the order table plays pattern 0
  for (const XmPattern& pattern : Patterns) AppendPattern(file, pattern);
  for (const XmInstrument& instrument : Instruments) AppendInstrument(file, instrument);
  return file.Build();
}

}  // namespace zephran::testing
