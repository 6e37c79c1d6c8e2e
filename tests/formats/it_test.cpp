/*
 * Tests how MeasureIt finds the end of an IT module that starts at the reader's first byte, given
 * the room left in the file. The size is the farthest end among the parts that the header points
 * at and uses, and a part that does not fit drops the hit. ItFixture builds the modules, and its
 * Layout gives the offsets from which pointers are redirected and expected ends are taken. The
 * first tests check sizes part by part; the later ones limit blocks, reads or bytes, so that
 * crafted input cannot make a walk long, and check that shortcuts give the same result as plain
 * steps.
 */
#include "formats/it.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_builder.h"
#include "support/hostile_inputs.h"
#include "support/it_fixture.h"
#include "support/reader_over.h"

namespace zephran::testing {
namespace {

// Keeps just the size of the find, and no value when the hit was dropped. The room is separate so
// that a test can claim a larger file than the reader holds.
std::optional<std::int64_t> MeasuredSize(const std::vector<std::uint8_t>& module,
                                         std::int64_t room) {
  const std::optional<ItFind> find = MeasureIt(ReaderOver(module), room);
  if (!find) return std::nullopt;
  return find->Size;
}

std::optional<std::int64_t> MeasuredSize(const std::vector<std::uint8_t>& module) {
  return MeasuredSize(module, static_cast<std::int64_t>(module.size()));
}

// The second argument is the length that is kept, not the number of bytes taken off.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// The end as the fixture lays the module out, without building it. Bytes that the fixture writes
// count here even if no pointer leads to them, so it is the expected size just for modules that
// use their last part.
std::int64_t End(const ItFixture& module) { return static_cast<std::int64_t>(module.Layout().End); }

// Pointer fields are 32 bits wide; the offsets passed here come from fixtures far smaller than 4
// GiB.
std::uint32_t Offset32(std::size_t offset) { return static_cast<std::uint32_t>(offset); }

// A module with nothing but its header and orders.
const ItFixture Empty{
    .Orders = {}, .Instruments = {}, .Samples = {}, .Patterns = {}, .EditHistoryFlag = false};

// Holds the fixture instead of its bytes, so a test can compare the row with the built length or
// the layout as well as with the measured size.
struct SizeCase {
  const char* Name;
  ItFixture Module;
  std::int64_t Expected;
};

TEST(MeasureIt, CountsTheDefaultModulePartByPart) {
  // Header, two orders, three pointers, an empty history, an instrument, a sample header, a
  // pattern of 64 empty rows and 1,000 bytes of 8-bit sample data.
  const std::vector<std::uint8_t> module = ItFixture{}.Build();
  // This comes to 1,914 bytes, with the sample data starting at 914. Later sums in these tests
  // start from the same parts.
  EXPECT_EQ(MeasuredSize(module), 192 + 2 + 12 + 2 + 554 + 80 + (8 + 64) + 1000);
  EXPECT_EQ(MeasuredSize(module), static_cast<std::int64_t>(module.size()));
}

// The instrument and song lists that the tracker writes after the sample data: three
// instruments, so each instrument entry holds its length three times.
const std::vector<ItExtension> InstrumentEntries = {
    {.Code = "VR..", .Length = 2}, {.Code = "MiP.", .Length = 1}, {.Code = "P...", .Length = 4}};
// A song entry holds its data once, whatever the number of instruments: 4 bytes of code, 2 of
// length and then the length itself, 10 bytes for each of these.
const std::vector<ItExtension> SongEntries = {
    {.Code = "DT..", .Length = 4}, {.Code = "RPB.", .Length = 4}, {.Code = "CWV.", .Length = 4}};
// Has to stay below the two lists it copies, since objects at namespace scope are initialised in
// the order of their definitions.
const ItFixture WithLists{.Instruments = {{}, {}, {}},
                          .InstrumentExtensions = InstrumentEntries,
                          .SongExtensions = SongEntries};

// The tail is kept apart from the module because it must not be counted: Expected is measured from
// the module's start and leaves it out.
struct ExtensionCase {
  const char* Name;
  ItFixture Module;
  std::vector<std::uint8_t> Tail;  // the bytes of the file after the module
  std::int64_t Expected;
};

TEST(MeasureIt, ExtensionListsAfterTheSampleDataBelongToTheModule) {
  ItFixture cutOff = WithLists;
  // The entry claims 40 bytes and the file ends after 11. Unlike a part the header points at, this
  // does not drop the module: the size falls back to the end of the last whole entry.
  cutOff.SongExtensions.push_back({.Code = "SWNG", .Length = 40, .StoredBytes = 11});
  ItFixture withoutInstruments = WithLists;
  // An instrument entry's data are its length times the number of instruments. With none, each
  // entry is just its 6 bytes of code and length, and the song list must still be found right
  // behind them.
  withoutInstruments.Instruments = {};
  // Entries of length 0 take 6 bytes each, so the cut after 1,024 of the 1,100 gives 1,914 + 4 +
  // 6,144 = 8,062 bytes.
  ItFixture manyEntries{.SongExtensions = std::vector<ItExtension>(1100, {.Length = 0})};
  // Zero bytes are no entry, so a list followed by them must end in front of them.
  const std::vector<std::uint8_t> zeros(40, 0);
  // Empty braces mean the fixture's default module with one instrument, one sample and one
  // pattern, not the module called Empty.
  const std::int64_t plain = End({});
  const ExtensionCase cases[] = {
      {"both lists, then zero bytes", WithLists, zeros, End(WithLists)},
      {"the last list runs to the end of the file", WithLists, {}, End(WithLists)},
      {"the song list alone",
       {.SongExtensions = SongEntries},
       zeros,
       End({.SongExtensions = SongEntries})},
      {"the instrument list alone",
       {.Instruments = {{}, {}, {}}, .InstrumentExtensions = InstrumentEntries},
       ByteBuilder().Ascii("\x01junk").Build(),
       End({.Instruments = {{}, {}, {}}, .InstrumentExtensions = InstrumentEntries})},
      {"an entry the file cannot hold is left out", cutOff, {}, End(WithLists)},
      {"no instruments: instrument entries hold no data", withoutInstruments, zeros,
       End(withoutInstruments)},
      {"another code after the sample data",
       {},
       ByteBuilder().Ascii("XTPQVR..").Le16(2).Build(),
       plain},
      {"a list is cut after 1,024 entries", manyEntries, {}, plain + 4 + 1024 * 6},
  };
  for (const ExtensionCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const std::vector<std::uint8_t> file =
        ByteBuilder().Append(row.Module.Build()).Append(row.Tail).Build();
    EXPECT_EQ(MeasuredSize(file), row.Expected);
  }
  // Two more instruments and their pointers; "XTPM" and three entries of 2, 1 and 4 bytes per
  // instrument; "STPM" and three entries of 4 bytes.
  EXPECT_EQ(End(WithLists),
            plain + 2 * (554 + 4) + 4 + (6 + 2 * 3) + (6 + 1 * 3) + (6 + 4 * 3) + 4 + 3 * (6 + 4))
      << "the lists as the tracker writes them";
}

// Built back to back, every part counts and the module's last byte is the end.
TEST(MeasureIt, MeasuresAModuleBuiltBackToBackToItsLastByte) {
  // Sums written out check the layout as well as the measurement. The edit history is a 2-byte
  // count and 8 bytes per entry, so three entries end at 192 + 2 + 24 = 218. A pattern with
  // pointer 0 still takes its 4 bytes in the table but adds no 72-byte body. A sample's length
  // counts samples, so 1,000 of them take 2,000 bytes in 16 bits or in stereo and 4,000 in both.
  const SizeCase cases[] = {
      {"the default module", {}, End({})},
      {"no orders, instruments, samples or patterns", Empty, 192},
      {"orders alone",
       {.Orders = {0, 1, 2, 255},
        .Instruments = {},
        .Samples = {},
        .Patterns = {},
        .EditHistoryFlag = false},
       196},
      {"an empty edit history after the tables",
       {.Orders = {}, .Instruments = {}, .Samples = {}, .Patterns = {}},
       194},
      {"an edit history of three entries",
       {.Orders = {}, .Instruments = {}, .Samples = {}, .Patterns = {}, .EditHistoryEntries = 3},
       192 + 2 + 3 * 8},
      {"the MIDI configuration after the history",
       {.Orders = {},
        .Instruments = {},
        .Samples = {},
        .Patterns = {},
        .EditHistoryEntries = 1,
        .MidiConfiguration = true},
       192 + 2 + 8 + 4896},
      {"the message after the tables",
       {.Instruments = {},
        .Samples = {},
        .Patterns = {},
        .EditHistoryFlag = false,
        .Message = "made for the test\r"},
       192 + 2 + 18},
      {"the history flag set but no count written before the first instrument",
       {.EditHistoryWritten = false},
       End({.EditHistoryWritten = false})},
      {"the same, with the MIDI configuration right after the tables",
       {.EditHistoryWritten = false, .MidiConfiguration = true},
       End({.EditHistoryWritten = false, .MidiConfiguration = true})},
      {"instruments only", {.Samples = {}, .Patterns = {}}, 192 + 2 + 4 + 2 + 554},
      {"an empty pattern stored nowhere (pointer 0)",
       {.Samples = {}, .Patterns = {{.Stored = false}, {}}},
       192 + 2 + 4 + 4 + 4 + 2 + 554 + (8 + 64)},
      {"patterns of several sizes",
       {.Patterns = {{}, {.Rows = 32, .PackedBytes = 900}, {.Stored = false}}},
       End({.Patterns = {{}, {.Rows = 32, .PackedBytes = 900}, {.Stored = false}}})},
      {"16-bit data take two bytes a sample",
       {.Samples = {{.SixteenBit = true}}},
       192 + 2 + 12 + 2 + 554 + 80 + 72 + 2000},
      {"stereo data hold both channels",
       {.Samples = {{.Stereo = true}}},
       192 + 2 + 12 + 2 + 554 + 80 + 72 + 2000},
      {"16-bit stereo",
       {.Samples = {{.SixteenBit = true, .Stereo = true}}},
       192 + 2 + 12 + 2 + 554 + 80 + 72 + 4000},
      {"8-bit, 16-bit, stereo and compressed samples mixed",
       {.Samples = {{},
                    {.Length = 777, .SixteenBit = true},
                    {.Length = 0x9000, .Stereo = true, .Compressed = true},
                    {.Length = 300, .SixteenBit = true, .Stereo = true},
                    {.Length = 0x4001, .SixteenBit = true, .Compressed = true}}},
       End({.Samples = {{},
                        {.Length = 777, .SixteenBit = true},
                        {.Length = 0x9000, .Stereo = true, .Compressed = true},
                        {.Length = 300, .SixteenBit = true, .Stereo = true},
                        {.Length = 0x4001, .SixteenBit = true, .Compressed = true}}})},
      {"samples without instruments",
       {.Instruments = {}, .Samples = {{}, {.Length = 5}}},
       End({.Instruments = {}, .Samples = {{}, {.Length = 5}}})},
  };
  for (const SizeCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const std::vector<std::uint8_t> module = row.Module.Build();
    // Checks the row against the fixture first. A failure here points to the row or to ItFixture,
    // and MeasureIt is then not yet in question.
    EXPECT_EQ(static_cast<std::int64_t>(module.size()), row.Expected);
    EXPECT_EQ(MeasuredSize(module), row.Expected);
  }
}

// Blocks of 0x8000 samples (8-bit) or 0x4000 (16-bit), each a 16-bit byte count and its bytes.
TEST(MeasureIt, WalksCompressedBlocksUntilTheLengthIsCovered) {
  // The offset 914, the same parts as in the default module in front of the sample data.
  const std::int64_t dataAt = 192 + 2 + 12 + 2 + 554 + 80 + 72;
  // The size of a block as the fixture fills it when no BlockBytes are given: a 2-byte count and 5
  // bits a sample, rounded up to whole bytes. 0x8000 samples take 2 + 20,480 bytes and a single
  // one takes 2 + 1.
  const auto block = [](std::int64_t samples) { return 2 + (samples * 5 + 7) / 8; };
  // A length of 0x10000 must stop after two blocks and 0x10001 must take a third, of one sample.
  // In stereo each channel fills its own blocks: 0x8001 samples make four blocks, where both
  // channels counted as one run of 0x10002 would make three. The last two rows show that the end
  // comes from the stored byte counts, with 0 and 65,535 as their limits.
  const SizeCase cases[] = {
      {"8-bit, less than a block",
       {.Samples = {{.Length = 1000, .Compressed = true}}},
       dataAt + block(1000)},
      {"8-bit, exactly two blocks",
       {.Samples = {{.Length = 0x10000, .Compressed = true}}},
       dataAt + 2 * block(0x8000)},
      {"8-bit, one sample into a third block",
       {.Samples = {{.Length = 0x10001, .Compressed = true}}},
       dataAt + 2 * block(0x8000) + block(1)},
      {"16-bit blocks hold 0x4000 samples",
       {.Samples = {{.Length = 0x8000, .SixteenBit = true, .Compressed = true}}},
       dataAt + 2 * block(0x4000)},
      {"stereo: the blocks of each channel",
       {.Samples = {{.Length = 0x8001, .Stereo = true, .Compressed = true}}},
       dataAt + 2 * (block(0x8000) + block(1))},
      {"16-bit stereo",
       {.Samples = {{.Length = 0x4000, .SixteenBit = true, .Stereo = true, .Compressed = true}}},
       dataAt + 2 * block(0x4000)},
      {"blocks of no bytes take their length field",
       {.Samples = {{.Length = 3 * 0x8000, .Compressed = true, .BlockBytes = {0, 0, 0}}}},
       dataAt + 3 * 2},
      {"blocks of any size the packer made",
       {.Samples = {{.Length = 0x18000, .Compressed = true, .BlockBytes = {65535, 1, 4000}}}},
       dataAt + (2 + 65535) + (2 + 1) + (2 + 4000)},
  };
  for (const SizeCase& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(MeasuredSize(row.Module.Build()), row.Expected);
    // Compares the row with the layout too, so the block formula above cannot drift away from what
    // the fixture builds.
    EXPECT_EQ(End(row.Module), row.Expected);
  }
}

// Holds finished bytes, because several rows cut the module, add to it or redirect its pointers.
// No value in Expected means a dropped hit.
struct MeasureCase {
  const char* Name;
  std::vector<std::uint8_t> Module;
  std::optional<std::int64_t> Expected;
};

// Bytes the module holds that the header does not point at, or that it marks as unused.
std::vector<MeasureCase> PartsThatDoNotCount() {
  const ItFixture plain;
  const ItLayout layout = plain.Layout();
  // Where a module with one instrument, one pattern and one sample ends if the sample adds no
  // data. The pattern ends there, so this holds even when the sample header is redirected
  // elsewhere.
  const std::int64_t beforeData = static_cast<std::int64_t>(layout.SampleData[0]);

  ItFixture sharedHeader{.Samples = {{}, {}}};
  // Both table entries now lead to the first header. The second header and its data are still
  // built, but nothing points at them, so the end is where the first sample's data stop.
  sharedHeader.Samples[1].PointerField = Offset32(sharedHeader.Layout().SampleHeaders[0]);
  ItFixture sharedData{.Samples = {{.Length = 2000}, {.Length = 10}}};
  // The second sample now ends 10 bytes into the shared data and the first one 2,000 bytes in.
  // Taking the end of the last sample instead of the farthest would lose 1,990 bytes.
  sharedData.Samples[1].DataPointerField = Offset32(sharedData.Layout().SampleData[0]);
  ItFixture sharedBlocks{.Samples = {{.Length = 0x10000, .Compressed = true},
                                     {.Length = 0x10000, .Compressed = true}}};
  sharedBlocks.Samples[1].DataPointerField = Offset32(sharedBlocks.Layout().SampleData[0]);
  // One byte of data at offset 0 ends at 1, far in front of the sample header. With no pattern or
  // stored data behind it, that header is the last part and sets the end.
  ItFixture dataInFront{.Samples = {{.Length = 0, .LengthField = 1, .DataPointerField = 0}},
                        .Patterns = {}};
  // The walk needs a block it can read in front of the sample header. The two zero bytes of the
  // message serve as a block with a count of 0, and the clear message flag keeps them from being
  // counted as a message.
  ItFixture blocksInFront{.Samples = {{.Length = 0, .Compressed = true, .LengthField = 1}},
                          .Patterns = {},
                          .Message = std::string(2, '\0'),
                          .MessageFlag = false};
  blocksInFront.Samples[0].DataPointerField = Offset32(blocksInFront.Layout().MessageAt);
  ItFixture instrumentAtZero{.Samples = {}, .Patterns = {}};
  // Pointer 0 means not stored for a pattern, but an instrument is taken to be there: it ends at 0
  // + 554, and the bytes built for it at its usual place no longer count.
  instrumentAtZero.Instruments[0].PointerField = 0;
  // The message pointed at where the history ends: the history fits, and the MIDI configuration
  // is counted after it.
  ItFixture historyUpToTheMessage{.Instruments = {},
                                  .Samples = {},
                                  .Patterns = {},
                                  .EditHistoryEntries = 1,
                                  .MidiConfiguration = true,
                                  .Message = "x"};
  // This is 192 + 2 orders + 2 + 8 = 204. The message of one byte is pointed at the same offset,
  // so the MIDI configuration overlaps it and ends the module at 204 + 4,896 = 5,100.
  const std::size_t historyEnd = historyUpToTheMessage.Layout().MidiConfigurationAt;
  historyUpToTheMessage.MessageOffsetField = Offset32(historyEnd);

  // The row with a length field of 0x8000 has two blocks in the file but may walk just the first,
  // 20,482 bytes. The two rows with sample header pointers 0 and 192 read 80 bytes that do not
  // carry the "IMPS" mark, so no data are counted for them.
  return {
      {"a sample header not marked \"IMPS\" has no data",
       ItFixture{.Samples = {{.Mark = "IMPX"}}}.Build(), beforeData},
      {"a sample whose data flag is clear", ItFixture{.Samples = {{.HasData = false}}}.Build(),
       beforeData},
      {"a sample of length 0", ItFixture{.Samples = {{.LengthField = 0}}}.Build(), beforeData},
      {"a compressed sample walks the blocks of its length field, not of the data built",
       ItFixture{.Samples = {{.Length = 0x10000, .Compressed = true, .LengthField = 0x8000}}}
           .Build(),
       beforeData + 2 + (0x8000 * 5 + 7) / 8},
      {"a message whose flag is clear",
       ItFixture{.Instruments = {},
                 .Samples = {},
                 .Patterns = {},
                 .EditHistoryFlag = false,
                 .Message = "not flagged",
                 .MessageFlag = false}
           .Build(),
       192 + 2},
      {"a sample header pointed at twice ends where its first data end", sharedHeader.Build(),
       static_cast<std::int64_t>(sharedHeader.Layout().SampleData[1])},
      {"two headers sharing data: the farthest end, not the last sample's", sharedData.Build(),
       static_cast<std::int64_t>(sharedData.Layout().SampleData[1])},
      {"two compressed headers sharing blocks", sharedBlocks.Build(),
       static_cast<std::int64_t>(sharedBlocks.Layout().SampleData[1])},
      {"a sample header pointer into the module header: read there, no data",
       ItFixture{.Samples = {{.PointerField = 0}}}.Build(), beforeData},
      {"a sample header pointer into the tables",
       ItFixture{.Samples = {{.PointerField = 192}}}.Build(), beforeData},
      {"sample data in front of their header: the header ends the module", dataInFront.Build(),
       End(dataInFront)},
      {"compressed blocks in front of their header", blocksInFront.Build(), End(blocksInFront)},
      {"an edit history that ends right at the first part, then the MIDI configuration",
       historyUpToTheMessage.Build(),
       static_cast<std::int64_t>(historyEnd + ItMidiConfigurationSize)},
      {"an instrument pointer of 0 counts 554 bytes from the module start",
       instrumentAtZero.Build(), 554},
      {"a module followed by other bytes ends at its own last byte",
       ByteBuilder().Append(plain.Build()).Fill(5000, 0xEE).Build(),
       static_cast<std::int64_t>(layout.End)},
  };
}

TEST(MeasureIt, CountsOnlyWhatTheHeaderPointsAtAndUses) {
  for (const MeasureCase& row : PartsThatDoNotCount()) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(MeasuredSize(row.Module), row.Expected);
  }
}

// Each row leaves one part of a module without room, often by a single byte, and expects the whole
// hit to be dropped instead of a shorter size.
std::vector<MeasureCase> PartsBeyondTheFile() {
  const std::vector<std::uint8_t> plain = ItFixture{}.Build();
  const ItFixture compressed{.Samples = {{.Length = 0x10000, .Compressed = true}}};
  const std::vector<std::uint8_t> compressedBytes = compressed.Build();
  // The offset of the second block's count: the start of the data plus the first block of 20,482
  // bytes. Keeping one byte more than this leaves half of the 2-byte count.
  const std::size_t lastBlock = compressed.Layout().SampleData[0] + 2 + (0x8000 * 5 + 7) / 8;
  // The first offset behind the module. An instrument at beyond - 553 starts inside the file but
  // needs 554 bytes, so it ends one byte too far.
  const auto beyond = Offset32(plain.size());
  // The message "hello" is built at 194 and ends the file at 199. Pointed at 195, its 5 bytes run
  // to 200, one past the end.
  const auto withMessageAt = [](std::uint32_t offset) {
    return ItFixture{.Instruments = {},
                     .Samples = {},
                     .Patterns = {},
                     .EditHistoryFlag = false,
                     .Message = "hello",
                     .MessageOffsetField = offset}
        .Build();
  };
  // The cut rows at the end follow the same measure: 4,895 of the 4,896 bytes of MIDI
  // configuration, and 15 of the 16 bytes of two history entries. Where no count was written and
  // nothing follows the tables, the file is 192 bytes long and the flagged history has no room
  // even for its count.
  return {
      {"cut inside the fixed header", Cut(plain, 100), std::nullopt},
      {"cut inside the pointer tables", Cut(plain, 200), std::nullopt},
      {"cut one byte short of the sample data's end", Cut(plain, plain.size() - 1), std::nullopt},
      {"cut inside the last compressed block", Cut(compressedBytes, compressedBytes.size() - 1),
       std::nullopt},
      {"cut inside the last block's length", Cut(compressedBytes, lastBlock + 1), std::nullopt},
      {"a compressed sample with fewer blocks than its length asks for",
       ItFixture{.Samples = {{.Length = 0x10000, .Compressed = true, .BlockBytes = {100}}}}.Build(),
       std::nullopt},
      {"an instrument beyond the end", ItFixture{.Instruments = {{.PointerField = beyond}}}.Build(),
       std::nullopt},
      {"an instrument that runs past the end by one byte",
       ItFixture{.Instruments = {{.PointerField = beyond - 553}}}.Build(), std::nullopt},
      {"a sample header beyond the end", ItFixture{.Samples = {{.PointerField = beyond}}}.Build(),
       std::nullopt},
      {"sample data beyond the end",
       ItFixture{.Samples = {{.DataPointerField = 0xFFFFFF00}}}.Build(), std::nullopt},
      {"compressed data beyond the end",
       ItFixture{.Samples = {{.Compressed = true, .DataPointerField = 0xFFFFFF00}}}.Build(),
       std::nullopt},
      {"a pattern beyond the end", ItFixture{.Patterns = {{.PointerField = beyond}}}.Build(),
       std::nullopt},
      {"a flagged message beyond the end", withMessageAt(1000), std::nullopt},
      {"a flagged message one byte past the end", withMessageAt(192 + 2 + 1), std::nullopt},
      {"the MIDI configuration cut off",
       Cut(ItFixture{.Orders = {},
                     .Instruments = {},
                     .Samples = {},
                     .Patterns = {},
                     .MidiConfiguration = true}
               .Build(),
           192 + 2 + 4895),
       std::nullopt},
      {"the edit history cut off",
       Cut(ItFixture{.Orders = {},
                     .Instruments = {},
                     .Samples = {},
                     .Patterns = {},
                     .EditHistoryEntries = 2}
               .Build(),
           192 + 2 + 15),
       std::nullopt},
      {"the history flag set, no count written and nothing after the tables",
       ItFixture{.Orders = {},
                 .Instruments = {},
                 .Samples = {},
                 .Patterns = {},
                 .EditHistoryWritten = false}
           .Build(),
       std::nullopt},
      {"the largest 16-bit stereo length",
       ItFixture{.Samples = {{.SixteenBit = true, .Stereo = true, .LengthField = 0xFFFFFFFF}}}
           .Build(),
       std::nullopt},
  };
}

TEST(MeasureIt, DropsTheHitWhenAPartLiesBeyondTheFile) {
  for (const MeasureCase& row : PartsBeyondTheFile()) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(MeasuredSize(row.Module), row.Expected);
  }
}

// Pointers and lengths as large as their fields go, in a file said to be 1 TiB long: the
// parts that are not read end where their fields say, past 4 GiB.
TEST(MeasureIt, AddsPointersAndLengthsInSixtyFourBits) {
  // The reader still holds just the built module. The large parts are accepted from their fields
  // and the claimed room, without their bytes being there to read.
  constexpr std::int64_t Room = std::int64_t{1} << 40;
  const ItFixture largest{
      .Samples = {{.Length = 0, .SixteenBit = true, .Stereo = true, .LengthField = 0xFFFFFFFF}}};
  const auto dataAt = static_cast<std::int64_t>(largest.Layout().SampleData[0]);
  // The first row gives 914 + 17,179,869,180 bytes. The 64-bit operand in each sum matters here
  // too: 0xFFFFFFFF + 554 in 32-bit arithmetic would wrap to 553 and expect the wrong size.
  const struct {
    const char* Name;
    std::vector<std::uint8_t> Module;
    std::int64_t Expected;
  } cases[] = {
      {"the largest 16-bit stereo length", largest.Build(), dataAt + 4 * std::int64_t{0xFFFFFFFF}},
      {"the farthest instrument", ItFixture{.Instruments = {{.PointerField = 0xFFFFFFFF}}}.Build(),
       0xFFFFFFFF + std::int64_t{554}},
      {"the farthest sample data",
       ItFixture{.Samples = {{.Length = 0, .LengthField = 2, .DataPointerField = 0xFFFFFFFF}}}
           .Build(),
       0xFFFFFFFF + std::int64_t{2}},
      {"the farthest message",
       ItFixture{.Instruments = {},
                 .Samples = {},
                 .Patterns = {},
                 .EditHistoryFlag = false,
                 .Message = "far",
                 .MessageOffsetField = 0xFFFFFFFF}
           .Build(),
       0xFFFFFFFF + std::int64_t{3}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(MeasuredSize(row.Module, Room), row.Expected);
  }
}

// Compressed samples of `headers` headers that all walk the same `blocks` blocks of no bytes.
ItFixture SamplesWalkingTheSameBlocks(std::size_t headers, std::uint16_t blocks) {
  ItFixture module{.Instruments = {}, .Patterns = {}};
  // The first sample owns the blocks, each just a 2-byte count of 0, which gives the most steps
  // for the fewest bytes.
  module.Samples = {{.Length = ItEightBitBlockSamples * blocks,
                     .Compressed = true,
                     .BlockBytes = std::vector<std::uint16_t>(blocks, 0)}};
  // The added samples store no data of their own, but their length fields ask for the same number
  // of blocks as the first.
  module.Samples.resize(
      headers, {.Length = 0, .Compressed = true, .LengthField = ItEightBitBlockSamples * blocks});
  // Has to follow the resize: each added sample puts a pointer and a header in front of the data
  // and so moves them.
  const auto dataAt = Offset32(module.Layout().SampleData[0]);
  for (std::size_t s = 1; s < headers; ++s) module.Samples[s].DataPointerField = dataAt;
  return module;
}

TEST(MeasureIt, WalksNoMoreBlocksThanTheFileHasPairsOfBytes) {
  // The limit on steps is half the file's size. One walk of 1,000 blocks lies in 2,280 bytes, or
  // 1,140 pairs, and fits. Two walks of 100 need 200 of 282 pairs, while two of 1,000 need 2,000
  // of 1,182 and are dropped, although all their bytes are there.
  const ItFixture oneWalk = SamplesWalkingTheSameBlocks(1, 1000);
  const ItFixture twoWalksThatFit = SamplesWalkingTheSameBlocks(2, 100);
  ItFixture sameHeaderOften = SamplesWalkingTheSameBlocks(1, 1000);
  sameHeaderOften.Samples.resize(1000, {.Length = 0});
  // Taken after the resize, since the longer pointer table moves the headers. The other 999
  // headers stay in the file, but no pointer leads to them.
  const auto firstHeader = Offset32(sameHeaderOften.Layout().SampleHeaders[0]);
  for (std::size_t s = 1; s < 1000; ++s) sameHeaderOften.Samples[s].PointerField = firstHeader;
  // The last row shows that repeated pointers to one header cost one walk. Counted 1,000 times,
  // its 1,000 blocks would make a million steps against about 43,000 pairs in the file.
  const MeasureCase cases[] = {
      {"one sample walking 1,000 blocks of 2 bytes", oneWalk.Build(), End(oneWalk)},
      {"two samples walking the same blocks, within the file's pairs of bytes",
       twoWalksThatFit.Build(), End(twoWalksThatFit)},
      {"two samples walking 1,000 blocks twice, more than the file's pairs of bytes",
       SamplesWalkingTheSameBlocks(2, 1000).Build(), std::nullopt},
      {"2,000 headers walking the same 100 blocks", SamplesWalkingTheSameBlocks(2000, 100).Build(),
       std::nullopt},
      {"one header pointed at 1,000 times is walked once", sameHeaderOften.Build(),
       End(sameHeaderOften)},
  };
  for (const MeasureCase& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(MeasuredSize(row.Module), row.Expected);
  }
}

// The title is the header's field of 26 bytes as it stands, neither trimmed at a zero nor in need
// of one. "The big march" has 13 characters, so 13 zero bytes follow it.
TEST(MeasureIt, TakesTheTitleFromTheHeader) {
  const struct {
    const char* Name;
    std::string Title;
    std::string Expected;
  } cases[] = {
      {"padded with zero bytes", "The big march", "The big march" + std::string(13, '\0')},
      {"all 26 bytes, no terminator", "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz"},
      {"empty", "", std::string(26, '\0')},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    const std::vector<std::uint8_t> module = ItFixture{.Title = row.Title}.Build();
    const std::optional<ItFind> find =
        MeasureIt(ReaderOver(module), static_cast<std::int64_t>(module.size()));
    ASSERT_TRUE(find);
    // Built from the range of bytes, so that the zeros are kept and compared too.
    EXPECT_EQ(std::string(find->Title.begin(), find->Title.end()), row.Expected);
  }
}

// Every module's compressed data lie on one chain of blocks, 200 bytes further on from module to
// module: walked afresh that is 300 x 65,536 block reads. With the jumps remembered, each module
// steps only to a block an earlier walk remembered and then jumps, with the same result.
TEST(MeasureIt, ModulesWhoseBlocksJoinOneChainCrossItInJumps) {
  // Each module starts 200 bytes after the one before, while the block positions in the file stay
  // the same. That is why what one walk remembers can serve the next.
  constexpr std::size_t Modules = 300;
  constexpr std::uint32_t Blocks = 65536;
  constexpr std::int64_t Stride = 200;
  // Dropped modules are tested as well: a walk must leave its jumps in the memo even if the hit
  // comes to nothing, or the modules after it would step through the chain again.
  for (const bool fits : {false, true}) {
    SCOPED_TRACE(fits ? "every module a find" : "every module dropped after its walk");
    const std::vector<std::uint8_t> file = ItHeadersIntoOneBlockChain(Modules, Blocks, fits);
    const auto size = static_cast<std::int64_t>(file.size());
    const std::optional<std::int64_t> expected =
        fits ? std::optional(ItChainModuleSize(Modules, Blocks)) : std::nullopt;
    EXPECT_EQ(MeasuredSize(file), expected) << "the first module without the memo";
    // A new memo for each of the two files, because the positions it remembers mean something just
    // for the bytes they were read from.
    ChainMemo memo;
    std::size_t reads = 0;
    // The first walk steps on every block; each later one steps on its first block, on those
    // short of a jump at its end and on those beyond the walks before it, about
    // 2 x ItBlocksPerJump, where walked afresh it would step on all of them.
    const std::size_t budget = Blocks + Modules * (4 * ItBlocksPerJump);
    // The reads of all 300 modules add up in one counter. The vector starts at the module, so
    // From(start) is needed to turn its offsets into positions in the file.
    for (std::size_t module = 0; module < Modules; ++module) {
      const std::int64_t start = static_cast<std::int64_t>(module) * Stride;
      const std::vector<std::uint8_t> rest(file.begin() + start, file.end());
      const std::optional<ItFind> find =
          MeasureIt(BudgetedReaderOver(rest, budget, reads), size - start, memo.From(start));
      EXPECT_EQ(find ? std::optional(find->Size) : std::nullopt, expected) << module;
    }
    // The comparison of sizes cannot show this for the dropped modules: a walk stopped by the
    // budget also ends without a find, which is the result expected there.
    EXPECT_LT(reads, budget) << "no walk was cut short by the budget";
  }
}

// A remembered jump holds only for walks with at least ItBlocksPerJump blocks still to go: a
// shorter walk from a remembered block steps to its own end.
TEST(MeasureIt, AWalkShorterThanAJumpStepsPastRememberedBlocks) {
  const std::vector<std::uint8_t> file = ItHeadersIntoOneBlockChain(2, 1024, true);
  ChainMemo memo;
  const auto size = static_cast<std::int64_t>(file.size());
  // The result matters just as a check that the walk went through; the call is here to fill the
  // memo.
  ASSERT_TRUE(MeasureIt(ReaderOver(file), size, memo.From(0)));
  ItFixture shorter;
  // Builds 100 blocks without data, fewer than a jump covers by the rule above.
  shorter.Samples = {{.Length = 100 * ItEightBitBlockSamples,
                      .Compressed = true,
                      .BlockBytes = std::vector<std::uint16_t>(100, 0)}};
  const std::vector<std::uint8_t> module = shorter.Build();
  const std::optional<std::int64_t> alone = MeasuredSize(module);
  ASSERT_TRUE(alone);
  // The memo still holds the walk over the other file and is passed for the same start, 0. The
  // size must equal the one measured without it, so a jump meant for a longer walk may not be
  // taken.
  const std::optional<ItFind> withMemo =
      MeasureIt(ReaderOver(module), static_cast<std::int64_t>(module.size()), memo.From(0));
  ASSERT_TRUE(withMemo);
  EXPECT_EQ(withMemo->Size, *alone);
}

// Tables longer than one read, with one pointer that leaves its part no room, as the first or
// the last of its table: the module is dropped either way, and whole tables still measure.
TEST(MeasureIt, ReadsLongTablesPieceByPieceWithTheSameResult) {
  // A table of 300 pointers takes 1,200 bytes, several times the first piece of 64 pointers that
  // the budget of the next test allows.
  constexpr std::size_t Parts = 300;
  ItFixture many{.Instruments = std::vector<ItInstrument>(Parts),
                 .Samples = std::vector<ItSample>(Parts, ItSample{.Length = 10}),
                 .Patterns = std::vector<ItPattern>(Parts)};
  const auto beyond = Offset32(many.Layout().End);
  // Works on a copy, so the rows do not affect each other. The member pointer selects the table,
  // and one index in it gets the new pointer while the rest of the module stays as built.
  const auto withPointer = [&many, beyond](auto member, std::size_t index, std::uint32_t pointer) {
    ItFixture module = many;
    (module.*member)[index].PointerField = pointer;
    return module.Build();
  };
  ItFixture emptyPattern = many;
  // The last pointer becomes 0 and the pattern's bytes are left out, so the expected end is taken
  // from this fixture and not from the full one.
  emptyPattern.Patterns[Parts - 1].Stored = false;
  // The pointers to the last instrument, the last sample header and the 200th pattern header leave
  // 553, 79 and 7 bytes to the end, each one less than the 554, 80 and 8 bytes that the part
  // needs. An entry far down its table must be checked as strictly as the first.
  const MeasureCase cases[] = {
      {"300 of each, all within the file", many.Build(), End(many)},
      {"the last pattern stored nowhere", emptyPattern.Build(), End(emptyPattern)},
      {"the first instrument beyond the file", withPointer(&ItFixture::Instruments, 0, beyond),
       std::nullopt},
      {"the last instrument one byte short of room",
       withPointer(&ItFixture::Instruments, Parts - 1, beyond - 553), std::nullopt},
      {"the last sample header one byte short of room",
       withPointer(&ItFixture::Samples, Parts - 1, beyond - 79), std::nullopt},
      {"the 200th pattern header one byte short of room",
       withPointer(&ItFixture::Patterns, 199, beyond - 7), std::nullopt},
  };
  for (const MeasureCase& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(MeasuredSize(row.Module), row.Expected);
  }
}

// Hits whose counts ask for tables of hundreds of KB made of the bytes after them, which as
// pointers lie beyond the file: each is dropped after reading its header and the first piece of
// its tables, where reading the tables whole took 157 KB and 786 KB a hit.
TEST(MeasureIt, HitsWhosePointersLieBeyondTheFileReadLittleOfTheirTables) {
  // The stride is the distance between hits. The repeated mark is 4 bytes long, so each of its
  // copies starts a hit that overlaps the ones after it; the full headers follow each other at 192
  // bytes.
  const struct {
    const char* Name;
    std::vector<std::uint8_t> File;
    std::size_t Stride;
  } cases[] = {
      {"\"IMPM\" over and over", ItMarksRepeated(std::size_t{256} << 10), 4},
      {"headers with 65,535 of every count", ItHeadersOfFullCounts(std::size_t{1} << 20), 192},
  };
  constexpr std::size_t HitBudget = 192 + 64 * 4;  // the header and a first piece of pointers
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    const auto size = static_cast<std::int64_t>(row.File.size());
    std::size_t hits = 0;
    std::size_t bytesRead = 0;
    // Stops at the last start that still has the 192 bytes of a header behind it, so each hit
    // counted can read its header.
    for (std::int64_t start = 0; start + 192 <= size; start += std::int64_t(row.Stride)) {
      EXPECT_FALSE(MeasureIt(CountingReaderFrom(row.File, start, bytesRead), size - start))
          << start;
      ++hits;
    }
    // The limit is on the sum, 448 bytes a hit on average. Tables read whole would exceed it by
    // hundreds of times.
    EXPECT_LE(bytesRead, hits * HitBudget);
  }
}

// The end of `blocks` compressed blocks from `at` in `file`, stepped one by one.
std::optional<std::int64_t> SteppedBlocksEnd(const std::vector<std::uint8_t>& file, std::size_t at,
                                             std::uint32_t blocks) {
  // A plain second way to the answer, free of jumps and arithmetic, that the shortcut in MeasureIt
  // is compared with.
  for (std::uint32_t block = 0; block < blocks; ++block) {
    if (at + 2 > file.size()) return std::nullopt;
    // The count is stored low byte first and does not include its own 2 bytes. On a run of 01h it
    // reads 0x0101 = 257, so each block takes 259 bytes, the unit in which the table below gives
    // its runs.
    at += 2 + (file[at] | file[at + 1] << 8);
  }
  // The last block can carry the offset past the end without another count being read, so this is
  // checked once more here. Ending right at the file's size is fine.
  if (at > file.size()) return std::nullopt;
  return static_cast<std::int64_t>(at);
}

// Compressed data on stretches of one byte value are crossed by arithmetic: the walk must end
// where stepping block by block ends, wherever the stretch ends against the blocks.
TEST(MeasureIt, BlocksOnARunOfOneByteEndWhereSteppingEnds) {
  // For a length half in the run, the count is read from 01 00 as 1: ten blocks of 259 bytes, one
  // of 3 and 29 of 2 end 2,651 bytes after the run's start. Some rows must give no size, such as
  // the long length: three blocks of 6,684 bytes need 20,052 and the run has 20,046.
  const struct {
    const char* Name;
    std::size_t RunBytes;
    std::uint8_t Value;
    std::uint8_t After;  // the bytes after the run, up to 4,000 of them
    std::size_t AfterBytes;
    std::uint32_t Blocks;
  } cases[] = {
      {"the walk ends inside the run", 259 * 100 + 50, 0x01, 0, 0, 50},
      {"the walk ends with the run's last whole block", 259 * 100, 0x01, 0, 4000, 100},
      {"the run ends inside a block's data", 259 * 10 + 100, 0x01, 0, 4000, 40},
      {"a length half in the run", 259 * 10 + 1, 0x01, 0, 4000, 40},
      {"the run ends right after a length", 259 * 10 + 2, 0x01, 3, 4000, 12},
      {"zero bytes: blocks of two bytes", 2000, 0x00, 0x01, 4000, 1100},
      {"a long length", 0x1A1A * 3, 0x1A, 0, 0, 3},
      {"blocks past the end of the file", 259 * 10, 0x01, 0, 0, 20},
      {"the run and the walk end shortly before the end of the file", 259 * 3 + 1, 0x01, 0, 100,
       20},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    ItFixture module{.Samples = {{.Length = 1, .Compressed = true}}};
    // The run is appended right behind the finished module, so its offset is the layout's end. The
    // two fields set below change what the header says, not where anything lies.
    const std::size_t runAt = module.Layout().End;
    // Asks for a whole number of blocks, so the walk takes exactly row.Blocks of them.
    module.Samples[0].LengthField = row.Blocks * ItEightBitBlockSamples;
    module.Samples[0].DataPointerField = Offset32(runAt);
    const std::vector<std::uint8_t> file = ByteBuilder()
                                               .Append(module.Build())
                                               .Fill(row.RunBytes, row.Value)
                                               .Fill(row.AfterBytes, row.After)
                                               .Build();
    // Two results without a value are equal as well, which is how the rows that run past the file
    // are checked.
    EXPECT_EQ(MeasuredSize(file), SteppedBlocksEnd(file, runAt, row.Blocks));
  }
}

// Modules sharing compressed sample headers whose data lie on a stretch of 01h bytes, each walk
// at positions no module before walked: stepped, every module reads each of its 12,000 blocks;
// crossed by arithmetic, a few reads a sample.
TEST(MeasureIt, ModulesOnAStretchOfOneByteCrossItByArithmetic) {
  constexpr std::size_t Modules = 40;
  constexpr std::size_t Samples = 20;
  constexpr std::uint32_t Blocks = 600;
  const std::vector<std::uint8_t> file =
      ItModulesSharingCompressedSamples(Modules, Samples, Blocks);
  const auto size = static_cast<std::int64_t>(file.size());
  // Allows 4 reads a sample and 28 more a module, 4,320 in all, against 480,000 if the 40 modules
  // stepped through their 12,000 blocks each.
  const std::size_t budget = Modules * (8 + Samples * 4 + 20);
  std::size_t reads = 0;
  for (std::size_t module = 0; module < Modules; ++module) {
    const auto start = static_cast<std::int64_t>(module * ItSharedSampleStride);
    const std::vector<std::uint8_t> rest(file.begin() + start, file.end());
    // No memo is passed, so the saving has to come from the arithmetic alone.
    EXPECT_FALSE(MeasureIt(BudgetedReaderOver(rest, budget, reads), size - start)) << module;
  }
  // Needed because each module is expected to be dropped: a walk that ran out of budget would give
  // the same empty result and pass unnoticed.
  EXPECT_LT(reads, budget) << "no walk was cut short by the budget";
}

}  // namespace
}  // namespace zephran::testing
