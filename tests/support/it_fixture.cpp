/*
 * Builds the bytes of a test module in two passes that must agree. Layout() walks the parts in
 * file order and adds up their sizes to get offsets, then Build() runs the Append functions in the
 * same order on one ByteBuilder, writing those offsets into the header, the pointer tables and the
 * sample headers. The sizes of sample data and extension lists come from helpers that both passes
 * share. A part added, resized or moved in one pass needs the same change in the other; Build()
 * compares the final size with the layout's end and throws when they differ.
 */
#include "support/it_fixture.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "support/byte_builder.h"

namespace zephran::testing {

namespace {

constexpr std::size_t PointerSize = 4;
constexpr std::size_t EditHistoryEntrySize = 8;
constexpr std::size_t TitleWidth = 26;

// Special field bits.
constexpr std::uint16_t MessageBit = 0x01;
constexpr std::uint16_t EditHistoryBit = 0x02;
constexpr std::uint16_t HighlightsBit = 0x04;
constexpr std::uint16_t MidiConfigurationBit = 0x08;

// Header flags: stereo mixing, linear slides, and instruments when there are any.
constexpr std::uint16_t StereoMixing = 0x01;
constexpr std::uint16_t UseInstruments = 0x04;
constexpr std::uint16_t LinearSlides = 0x08;

// Sample flags.
constexpr std::uint8_t HasDataFlag = 0x01;
constexpr std::uint8_t SixteenBitFlag = 0x02;
constexpr std::uint8_t StereoFlag = 0x04;
constexpr std::uint8_t CompressedFlag = 0x08;
constexpr std::uint8_t SignedSamples = 0x01;  // the conversion field

constexpr std::uint16_t TrackerVersion = 0x0214;
constexpr std::uint8_t SampleByte = 0x10;      // uncompressed data: a low constant level
constexpr std::uint8_t CompressedByte = 0x55;  // the bit stream of a compressed block

// Each flag is independent of the others: the default sample gives 0x01, and a compressed 16-bit
// stereo sample with data gives 0x0F.
std::uint8_t SampleFlags(const ItSample& sample) {
  std::uint8_t flags = 0;
  if (sample.HasData) flags |= HasDataFlag;
  if (sample.SixteenBit) flags |= SixteenBitFlag;
  if (sample.Stereo) flags |= StereoFlag;
  if (sample.Compressed) flags |= CompressedFlag;
  return flags;
}

// The highlights bit is set in all cases. A default module gives 0x04 | 0x02 = 0x06; the message
// bit needs both a non-empty message and MessageFlag.
std::uint16_t SpecialField(const ItFixture& module) {
  std::uint16_t special = HighlightsBit;
  if (!module.Message.empty() && module.MessageFlag) special |= MessageBit;
  if (module.EditHistoryFlag) special |= EditHistoryBit;
  if (module.MidiConfiguration) special |= MidiConfigurationBit;
  return special;
}

// Works for instruments, samples and patterns alike, as each has a PointerField. An override
// changes only the number stored in the table; the part itself is still built at builtAt.
template <typename Part>
std::uint32_t PointerTo(const Part& part, std::size_t builtAt) {
  return part.PointerField.value_or(static_cast<std::uint32_t>(builtAt));
}

// The fixed fields must add up to ItHeaderSize (192 bytes), because Layout() counts the orders
// from there. The counts and the message length go into 16-bit fields, so they must stay below
// 65,536.
void AppendHeader(ByteBuilder& file, const ItFixture& module, const ItLayout& layout) {
  const std::uint16_t flags =
      StereoMixing | LinearSlides | (module.Instruments.empty() ? 0 : UseInstruments);
  file.Ascii("IMPM")
      .Text(module.Title, TitleWidth)
      .U8(4)   // rows per beat
      .U8(16)  // rows per measure
      .Le16(static_cast<std::uint16_t>(module.Orders.size()))
      .Le16(static_cast<std::uint16_t>(module.Instruments.size()))
      .Le16(static_cast<std::uint16_t>(module.Samples.size()))
      .Le16(static_cast<std::uint16_t>(module.Patterns.size()))
      .Le16(TrackerVersion)  // created with
      .Le16(TrackerVersion)  // compatible with
      .Le16(flags)
      .Le16(SpecialField(module))
      .U8(128)  // global volume
      .U8(48)   // mix volume
      .U8(6)    // speed
      .U8(125)  // tempo
      .U8(128)  // panning separation
      .U8(0)    // pitch wheel depth
      .Le16(static_cast<std::uint16_t>(module.Message.size()))
      .Le32(module.MessageOffsetField.value_or(static_cast<std::uint32_t>(layout.MessageAt)))
      .Le32(0)        // reserved
      .Fill(64, 32)   // channel panning: centre
      .Fill(64, 64);  // channel volume: full
  for (const std::uint8_t order : module.Orders) file.U8(order);
}

void AppendTables(ByteBuilder& file, const ItFixture& module, const ItLayout& layout) {
  for (std::size_t i = 0; i < module.Instruments.size(); ++i) {
    file.Le32(PointerTo(module.Instruments[i], layout.Instruments[i]));
  }
  for (std::size_t i = 0; i < module.Samples.size(); ++i) {
    file.Le32(PointerTo(module.Samples[i], layout.SampleHeaders[i]));
  }
  for (std::size_t i = 0; i < module.Patterns.size(); ++i) {
    const ItPattern& pattern = module.Patterns[i];
    // An unstored pattern keeps its table entry, so later patterns keep their numbers. It gets 0
    // even if its PointerField is set.
    file.Le32(pattern.Stored ? PointerTo(pattern, layout.Patterns[i]) : 0);
  }
}

void AppendHeaderExtras(ByteBuilder& file, const ItFixture& module) {
  // Layout() tests the same two flags before it makes room for the history. With the flag set but
  // nothing written, the next part starts right where the history would have been.
  if (module.EditHistoryFlag && module.EditHistoryWritten) {
    file.Le16(module.EditHistoryEntries);
    for (std::uint16_t e = 0; e < module.EditHistoryEntries; ++e) {
      file.Le16(0x5A21).Le16(0x6000).Le32(18 * 60 * 5);  // date, time, five minutes of editing
    }
  }
  if (module.MidiConfiguration) {
    const std::size_t start = file.Size();
    file.Text("FF", 32).Text("FC", 32).Text("9c n v", 32);  // start, stop, note on
    // The three texts take 96 bytes, and the padding fills the other 4,800 up to the
    // configuration's fixed size.
    file.PadTo(start + ItMidiConfigurationSize);
  }
  // Written whatever MessageFlag says, as Layout() counts its bytes either way; clearing that flag
  // only clears the header bit.
  file.Ascii(module.Message);
}

// Instruments are identical, so a module's instrument list matters only for its count and its
// pointer overrides. The name starts 32 bytes in, and the rest is padded to 554 bytes.
void AppendInstrument(ByteBuilder& file) {
  const std::size_t start = file.Size();
  file.Ascii("IMPI").Text("instr.iti", 12).PadTo(start + 32).Text("instrument", 26);
  file.PadTo(start + ItInstrumentSize);
}

// The fields add up to ItSampleHeaderSize (80 bytes), the step Layout() takes per sample.
// LengthField and DataPointerField replace only what the header says; the data are still built
// from Length.
void AppendSampleHeader(ByteBuilder& file, const ItSample& sample, std::size_t dataAt) {
  file.Text(sample.Mark, 4)
      .Text("sample.raw", 12)
      .U8(0)
      .U8(64)  // global volume
      .U8(SampleFlags(sample))
      .U8(64)  // volume
      .Text("sample", 26)
      .U8(SignedSamples)
      .U8(32)  // default panning
      .Le32(sample.LengthField.value_or(sample.Length))
      .Le32(0)     // loop start
      .Le32(0)     // loop end
      .Le32(8363)  // C5 speed
      .Le32(0)     // sustain loop start
      .Le32(0)     // sustain loop end
      .Le32(sample.DataPointerField.value_or(static_cast<std::uint32_t>(dataAt)))
      .Fill(4);  // vibrato
}

void AppendPattern(ByteBuilder& file, const ItPattern& pattern) {
  // PackedBytes sets both the stored size and the number of zero bytes after the 8-byte header.
  // Nothing ties it to Rows, so a test that changes one may have to change the other.
  file.Le16(pattern.PackedBytes).Le16(pattern.Rows).Fill(4).Fill(pattern.PackedBytes);
}

void AppendSampleData(ByteBuilder& file, const ItSample& sample) {
  if (!sample.Compressed) {
    file.Fill(sample.DataBytes(), SampleByte);
    return;
  }
  // Each block is a 2-byte length followed by that many bytes, which is why DataBytes() counts 2 +
  // bytes per block.
  for (const std::uint16_t bytes : sample.Blocks()) file.Le16(bytes).Fill(bytes, CompressedByte);
}

}  // namespace

std::vector<std::uint16_t> ItSample::Blocks() const {
  if (!Compressed) return {};
  // Explicit block sizes are taken as given: Length and Stereo no longer affect the data, so the
  // list must already hold the blocks of both channels.
  if (!BlockBytes.empty()) return BlockBytes;
  const std::uint32_t perBlock = SixteenBit ? ItSixteenBitBlockSamples : ItEightBitBlockSamples;
  std::vector<std::uint16_t> blocks;
  for (int channel = 0; channel < (Stereo ? 2 : 1); ++channel) {
    // Subtracting the smaller of the two values ends the loop at exactly 0 and keeps the unsigned
    // count from wrapping. A Length of 0 gives no blocks.
    for (std::uint32_t left = Length; left > 0; left -= std::min(left, perBlock)) {
      // Five bits per sample, rounded up to whole bytes. An 8-bit channel of 40,000 samples splits
      // into 32,768 and 7,232, giving blocks of 20,480 and 4,520 bytes; a full block therefore
      // fits the 16-bit length.
      blocks.push_back(static_cast<std::uint16_t>((std::min(left, perBlock) * 5 + 7) / 8));
    }
  }
  return blocks;
}

std::size_t ItSample::DataBytes() const {
  if (Compressed) {
    const std::vector<std::uint16_t> blocks = Blocks();
    return std::accumulate(blocks.begin(), blocks.end(), std::size_t{0},
                           [](std::size_t sum, std::uint16_t bytes) { return sum + 2 + bytes; });
  }
  // Length is widened before the multiplications so that they are done in std::size_t. 1,000
  // samples in 16-bit stereo take 4,000 bytes.
  return std::size_t{Length} * (SixteenBit ? 2 : 1) * (Stereo ? 2 : 1);
}

namespace {

// The bytes of an entry's data: its length for each of `copies` instruments (1 in the song
// list), or the bytes stored of a cut-off entry.
std::size_t ExtensionDataBytes(const ItExtension& entry, std::size_t copies) {
  return entry.StoredBytes.value_or(std::size_t{entry.Length} * copies);
}

std::size_t ExtensionListBytes(const std::vector<ItExtension>& entries, std::size_t copies) {
  if (entries.empty()) return 0;
  std::size_t bytes = 4;  // the list's code
  // The 6 bytes are the entry's 4-byte code and 2-byte length, so Code must have four characters.
  // One entry of length 2 with three instruments makes a list of 4 + 6 + 6 = 16 bytes.
  for (const ItExtension& entry : entries) bytes += 6 + ExtensionDataBytes(entry, copies);
  return bytes;
}

void AppendExtensionList(ByteBuilder& file, std::string_view code,
                         const std::vector<ItExtension>& entries, std::size_t copies) {
  if (entries.empty()) return;
  file.Ascii(std::string(code));
  for (const ItExtension& entry : entries) {
    // The length field keeps the full Length even when StoredBytes shortens the data. What follows
    // comes straight after the shortened data, so a cut-off entry belongs at the very end of the
    // file.
    file.Ascii(entry.Code).Le16(entry.Length).Fill(ExtensionDataBytes(entry, copies), 0x40);
  }
}

}  // namespace

// For the default module the tables end at 192 + 2 + 3 * 4 = 206 and the empty history adds its
// 2-byte count. The instrument is then at 208, the sample header at 762, the pattern at 842, the
// sample data at 914 and the end at 1,914.
ItLayout ItFixture::Layout() const {
  ItLayout layout;
  std::size_t at = ItHeaderSize + Orders.size() +
                   PointerSize * (Instruments.size() + Samples.size() + Patterns.size());
  layout.TablesEnd = at;
  layout.HistoryAt = at;
  if (EditHistoryFlag && EditHistoryWritten) at += 2 + EditHistoryEntrySize * EditHistoryEntries;
  layout.MidiConfigurationAt = at;
  if (MidiConfiguration) at += ItMidiConfigurationSize;
  layout.MessageAt = at;
  at += Message.size();
  for (std::size_t i = 0; i < Instruments.size(); ++i, at += ItInstrumentSize) {
    layout.Instruments.push_back(at);
  }
  for (std::size_t i = 0; i < Samples.size(); ++i, at += ItSampleHeaderSize) {
    layout.SampleHeaders.push_back(at);
  }
  for (const ItPattern& pattern : Patterns) {
    // The 0 keeps this list in step with Patterns, so that both can be read with the same index.
    layout.Patterns.push_back(pattern.Stored ? at : 0);
    if (pattern.Stored) at += ItPatternHeaderSize + pattern.PackedBytes;
  }
  for (const ItSample& sample : Samples) {
    layout.SampleData.push_back(at);
    at += sample.DataBytes();
  }
  layout.ExtensionsAt = at;
  layout.End = at + ExtensionListBytes(InstrumentExtensions, Instruments.size()) +
               ExtensionListBytes(SongExtensions, 1);
  return layout;
}

std::vector<std::uint8_t> ItFixture::Build() const {
  if (Title.size() > TitleWidth) throw std::logic_error("title too long");
  const ItLayout layout = Layout();
  ByteBuilder file;
  AppendHeader(file, *this, layout);
  AppendTables(file, *this, layout);
  AppendHeaderExtras(file, *this);
  for (std::size_t i = 0; i < Instruments.size(); ++i) AppendInstrument(file);
  for (std::size_t i = 0; i < Samples.size(); ++i) {
    AppendSampleHeader(file, Samples[i], layout.SampleData[i]);
  }
  for (const ItPattern& pattern : Patterns) {
    if (pattern.Stored) AppendPattern(file, pattern);
  }
  for (const ItSample& sample : Samples) AppendSampleData(file, sample);
  AppendExtensionList(file, "XTPM", InstrumentExtensions, Instruments.size());
  AppendExtensionList(file, "STPM", SongExtensions, 1);
  // Compares only the total, so two parts swapped in one pass but not in the other would still
  // pass.
  if (file.Size() != layout.End) throw std::logic_error("parts built off their layout");
  return file.Build();
}

}  // namespace zephran::testing
