// Impulse Tracker modules built from named fields, laid out as the tracker saves them: the
// 192-byte header, the orders, the instrument, sample and pattern pointer tables, the edit
// history, the MIDI configuration, the message, then the instruments, the sample headers, the
// patterns and the sample data, back to back. Needs only the standard library and the byte
// builder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zephran::testing {

inline constexpr std::size_t ItHeaderSize = 192;
inline constexpr std::size_t ItInstrumentSize = 554;
inline constexpr std::size_t ItSampleHeaderSize = 80;
inline constexpr std::size_t ItPatternHeaderSize = 8;
inline constexpr std::size_t ItMidiConfigurationSize = 4896;
inline constexpr std::uint32_t ItEightBitBlockSamples = 0x8000;
inline constexpr std::uint32_t ItSixteenBitBlockSamples = 0x4000;

struct ItInstrument {
  // The table's pointer, when it should not point at the instrument built for it.
  std::optional<std::uint32_t> PointerField;
};

struct ItSample {
  std::uint32_t Length = 1000;  // in samples, per channel
  bool SixteenBit = false;
  bool Stereo = false;  // the left channel, then the right, each of Length samples
  bool Compressed = false;
  bool HasData = true;  // the flag that says the header has sample data
  std::string Mark = "IMPS";
  // Bytes after the length of each compressed block, every block of the left channel and then
  // of the right; when empty, each block holds 5 bits per sample as the packer's low widths do.
  std::vector<std::uint16_t> BlockBytes;
  // Fields, when they should not describe the data built: the length, the data pointer and the
  // table's pointer to this header.
  std::optional<std::uint32_t> LengthField;
  std::optional<std::uint32_t> DataPointerField;
  std::optional<std::uint32_t> PointerField;

  // The compressed blocks this sample's data hold, left channel first.
  std::vector<std::uint16_t> Blocks() const;
  // The bytes its data take in the module; none without data.
  std::size_t DataBytes() const;
};

struct ItPattern {
  std::uint16_t Rows = 64;
  std::uint16_t PackedBytes = 64;  // every row empty: one end-of-row byte each
  bool Stored = true;              // false: the table holds 0, an empty pattern
  std::optional<std::uint32_t> PointerField;
};

// One entry of an extension list: a 4-byte code and a 16-bit length, then the data: that many
// bytes for each instrument in the instrument list ("XTPM"), that many bytes in the song list
// ("STPM").
struct ItExtension {
  std::string Code = "VR..";
  std::uint16_t Length = 2;
  // The entry's bytes as the file holds them, when fewer than its length asks for (an entry
  // cut off by the end of the file).
  std::optional<std::size_t> StoredBytes;
};

// Where Build() puts each part, from the module start.
struct ItLayout {
  std::size_t TablesEnd = 0;
  std::size_t HistoryAt = 0;
  std::size_t MidiConfigurationAt = 0;
  std::size_t MessageAt = 0;
  std::vector<std::size_t> Instruments;
  std::vector<std::size_t> SampleHeaders;
  std::vector<std::size_t> Patterns;
  std::vector<std::size_t> SampleData;
  std::size_t ExtensionsAt = 0;  // where the sample data end: the extension lists, if any
  std::size_t End = 0;
};

struct ItFixture {
  // Every field has a valid default: two orders, one instrument, one 8-bit sample of 1,000
  // samples and one empty pattern of 64 rows, with an edit history of no entries.
  std::string Title = "demo";  // up to 26 bytes, padded with zero bytes
  std::vector<std::uint8_t> Orders = {0, 255};
  std::vector<ItInstrument> Instruments = {{}};
  std::vector<ItSample> Samples = {{}};
  std::vector<ItPattern> Patterns = {{}};
  bool EditHistoryFlag = true;
  bool EditHistoryWritten = true;  // false: the flag set, but no count written
  std::uint16_t EditHistoryEntries = 0;
  bool MidiConfiguration = false;  // the flag and the configuration
  std::string Message;             // written when not empty
  bool MessageFlag = true;         // set when there is a message and this is true
  std::optional<std::uint32_t> MessageOffsetField;
  // The lists a tracker writes after the sample data, each written when not empty: "XTPM" and
  // the instrument entries, then "STPM" and the song entries.
  std::vector<ItExtension> InstrumentExtensions;
  std::vector<ItExtension> SongExtensions;

  ItLayout Layout() const;
  std::vector<std::uint8_t> Build() const;
};

}  // namespace zephran::testing
