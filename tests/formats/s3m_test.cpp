/*
 * Checks how an S3M module is measured and reported, from single header fields up to whole runs of
 * the recogniser. The lower tests feed built headers straight to the functions that compute a
 * sample's end and read the counts. The upper ones place a module behind some junk bytes, start a
 * fake run at its signature, and then look at the console text, the number of file reads and the
 * scan cursor. The find's size is the farthest end of sample data that its instruments name, and a
 * hit without such data, or with a header that can't be read, prints nothing. Found and declined
 * or dropped, the cursor moves on by the same step.
 */
#include "formats/s3m.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "report/console_report.h"
#include "support/byte_builder.h"
#include "support/fakes.h"
#include "support/recognise.h"
#include "support/s3m_fixture.h"

namespace zephran::testing {
namespace {

// 37 is no multiple of 16, so a paragraph counted from the file's start instead of the module's
// would land on the wrong bytes.
constexpr std::size_t JunkBefore = 37;  // the modules below start here in their scanned file
// The signature lies inside the module, not at its start, so the module's start is the hit less
// S3mSignatureOffset.
constexpr std::int64_t Hit = JunkBefore + S3mSignatureOffset;

// The paragraph is where the sample data begin, in units of 16 bytes from the module's start; it
// isn't the place of the header itself.
S3mInstrumentHeader HeaderOf(const S3mInstrumentFixture& instrument, std::uint16_t paragraph) {
  S3mInstrumentHeader header;
  const auto bytes = BuildS3mInstrumentHeader(instrument, paragraph);
  std::copy(bytes.begin(), bytes.end(), header.Bytes.begin());
  return header;
}

std::vector<std::uint8_t> InFile(const std::vector<std::uint8_t>& module) {
  return ByteBuilder().Fill(JunkBefore, 'x').Append(module).Build();
}

// The report and the declined question for the default title.
std::string Report(std::int64_t size, std::int64_t start) {
  // The title keeps the spaces that pad its field, and the closing "n" is the answer given to the
  // question. Tests compare this text whole, so they must queue "n" as the answer.
  return "\nНайден S3M\nНазвание: demo song                   \nРазмер: " + std::to_string(size) +
         " (" + FormatHex32(size) + "h)\nСмещение от начала файла: " + std::to_string(start) +
         " (" + FormatHex32(start) + "h)\nИзволите записать (Y/N/A/S)? n\n";
}

// Takes the first file the fake holds, which is the scanned one here, so a file must be opened
// before this is called.
int ReadsOf(FakeRun& fake) { return fake.Files.Entries.front().second->ReadCount; }

struct SampleEndCase {
  const char* Name;
  S3mInstrumentFixture Instrument;
  std::uint16_t Paragraph;
  std::int64_t Expected;
};

// The end is paragraph * 16 + length * bytes per sample, where 16 bits and stereo each double the
// bytes. For example, 1000h * 16 + 40000 = 105536, and 10 * 16 + 100 * 2 = 360. The largest case,
// 65535 * 16 + 65535 * 4 = 1310700, doesn't fit in 16 bits.
TEST(S3mSampleEnd, DataEndAtParagraphTimesSixteenPlusTheirBytes) {
  const SampleEndCase cases[] = {
      {"8-bit mono counts the length word as bytes", {.Length = 40000}, 0x1000, 105536},
      {"16-bit counts two bytes a sample", {.Length = 100, .Flags = S3mSixteenBitFlag}, 10, 360},
      {"stereo counts both channels", {.Length = 100, .Flags = S3mStereoFlag}, 10, 360},
      {"16-bit stereo counts four bytes a sample",
       {.Length = 100, .Flags = S3mSixteenBitFlag | S3mStereoFlag},
       10,
       560},
      {"the loop flag changes nothing", {.Length = 100, .Flags = S3mLoopFlag}, 10, 260},
      {"largest fields", {.Length = 0xFFFF}, 0xFFFF, 1114095},
      {"largest fields, 16-bit stereo",
       {.Length = 0xFFFF, .Flags = S3mSixteenBitFlag | S3mStereoFlag},
       0xFFFF,
       1310700},
      {"the high length word and the parapointer's high byte are not counted",
       {.Length = 10, .LengthHigh = 0xFFFF, .ParapointerHigh = 0xFF},
       1,
       26},
      {"an AdLib instrument has no sample data", {.Sampled = false, .Length = 100}, 10, 0},
      {"an empty sample at paragraph 0", {.Length = 0}, 0, 0},
  };
  for (const SampleEndCase& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(S3mSampleEnd(HeaderOf(row.Instrument, row.Paragraph)), row.Expected);
  }
}

TEST(S3mSampleEnd, OnlyTheExactMarkCountsAsSampled) {
  S3mInstrumentHeader header = HeaderOf({.Length = 100}, 10);
  // Changes only the last character of the mark to lower case. With the mark intact this header
  // would give 10 * 16 + 100 = 260.
  header.Bytes[79] = 's';
  EXPECT_EQ(S3mSampleEnd(header), 0);
}

// The counts of orders and patterns are checked too, so that an odd instrument count can't disturb
// the fields read beside it.
TEST(ReadS3mCounts, InstrumentCountIsSigned) {
  const struct {
    const char* Name;
    std::uint16_t Field;
    std::int16_t Expected;
  } cases[] = {
      {"one", 1, 1},
      {"largest positive", 0x7FFF, 32767},
      {"8000h is the most negative", 0x8000, -32768},
      {"FFFFh is minus one", 0xFFFF, -1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    const auto bytes =
        S3mFixture{.Orders = {0, 1, 0xFF}, .PatternCount = 2, .InstrumentCountField = row.Field}
            .Build();
    S3mLead lead;
    std::copy_n(bytes.begin(), S3mLeadSize, lead.Bytes.begin());
    const S3mCounts counts = ReadS3mCounts(lead);
    EXPECT_EQ(counts.Orders, 3);
    EXPECT_EQ(counts.Instruments, row.Expected);
    EXPECT_EQ(counts.Patterns, 2);
  }
}

struct LayoutCase {
  const char* Name;
  S3mFixture Module;
  std::optional<std::int64_t> Size;  // nullopt: the hit is dropped
};

// Sizes come from sample data alone. In the row with headers out of order, the first header lies
// at 300h * 16 = 12288, yet the size is 90h * 16 + 64 = 2368, so a header may lie beyond the end
// of the find.
TEST(RecogniseS3m, FindsInstrumentHeadersThroughTheirParapointers) {
  const LayoutCase cases[] = {
      // The headers begin behind the 32-byte panning table, not right after the parapointers.
      {"panning table before the headers", {}, 352},
      {"no panning table", {.PanningTable = false}, 320},
      {"the 105,536-byte module",
       {.Instruments = {{.Length = 40000, .SampleParagraph = 0x1000}}},
       105536},
      {"16-bit sample", {.Instruments = {{.Length = 1000, .Flags = S3mSixteenBitFlag}}}, 2304},
      {"16-bit stereo sample",
       {.Instruments = {{.Length = 1000, .Flags = S3mSixteenBitFlag | S3mStereoFlag}}},
       4304},
      {"headers out of order and far from the tables",
       {.Instruments = {{.Length = 64, .HeaderParagraph = 0x300, .SampleParagraph = 0x90},
                        {.Length = 32, .HeaderParagraph = 0x200, .SampleParagraph = 0x80}}},
       0x90 * 16 + 64},
      {"the farthest data belong to an earlier instrument",
       {.Instruments = {{.Length = 500, .SampleParagraph = 0x100},
                        {.Length = 100, .SampleParagraph = 0x40}}},
       0x100 * 16 + 500},
      {"AdLib instruments are passed over",
       {.Instruments = {{.Sampled = false},
                        {.Length = 64, .SampleParagraph = 0x40},
                        {.Sampled = false}}},
       0x40 * 16 + 64},
      {"no sampled instrument", {.Instruments = {{.Sampled = false}}}, std::nullopt},
      {"only an empty sample",
       {.Instruments = {{.Length = 0, .SampleParagraph = 0}}},
       std::nullopt},
      {"instrument count 0", {.Instruments = {}}, std::nullopt},
      {"instrument count 8000h", {.InstrumentCountField = 0x8000}, std::nullopt},
      {"instrument count FFFFh", {.InstrumentCountField = 0xFFFF}, std::nullopt},
      // The parapointer table alone would run 64 KiB past the end.
      {"instrument count 7FFFh", {.InstrumentCountField = 0x7FFF}, std::nullopt},
  };
  for (const LayoutCase& row : cases) {
    SCOPED_TRACE(row.Name);
    FakeRun fake;
    fake.Open(InFile(row.Module.Build()), Hit);
    // Queued for the dropped hits as well; their empty output shows that no question was asked.
    fake.Con.Answers = {"n"};
    RunRecogniser(fake.Run, fake.Scan, RecogniseS3m);
    EXPECT_EQ(fake.Con.Output, row.Size ? Report(*row.Size, JunkBefore) : "");
    // A find that was declined doesn't skip its own bytes: the scan goes on one step after the
    // signature, as it does for a dropped hit.
    EXPECT_EQ(fake.Scan.ScanCursor, Hit + S3mStep);
  }
}

TEST(RecogniseS3m, ReadsNoInstrumentHeaderForACountBelowOne) {
  for (std::uint16_t field : {0, 0x8000, 0xFFFF}) {
    SCOPED_TRACE(field);
    FakeRun fake;
    fake.Open(InFile(S3mFixture{.InstrumentCountField = field}.Build()), Hit);
    RunRecogniser(fake.Run, fake.Scan, RecogniseS3m);
    EXPECT_EQ(ReadsOf(fake), 1);  // the title and the counts
    EXPECT_EQ(fake.Scan.ScanCursor, Hit + S3mStep);
  }
}

// One unreadable header drops the whole hit, even though the first instrument alone would give a
// size of 40h * 16 + 64 = 1088.
TEST(RecogniseS3m, HeaderReadThatFallsShortDropsTheHitWithItsStep) {
  // The second instrument's header is the last thing in the file.
  const S3mFixture module{
      .Instruments = {{.Length = 64, .SampleParagraph = 0x40},
                      {.Length = 64, .HeaderParagraph = 0x80, .SampleParagraph = 0x50}}};
  const struct {
    const char* Name;
    std::size_t BytesCut;
    // Overwrites the second instrument's parapointer once the module is built; FFFFh * 16 =
    // 1048560 is far past this file of a little over 2 KB.
    std::optional<std::uint16_t> SecondParapointer;
    bool Found;
  } cases[] = {
      {"header ends exactly at the end of the file", 0, std::nullopt, true},
      {"header one byte short", 1, std::nullopt, false},
      {"parapointer past the end of the file", 0, 0xFFFF, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    ByteBuilder bytes;
    bytes.Append(module.Build());
    // The cases rest on the second header ending the module: only then does cutting one byte
    // shorten that header and nothing else.
    ASSERT_EQ(bytes.Size(), 0x80 * 16 + S3mInstrumentHeaderSize);
    if (row.SecondParapointer) bytes.PutLe16At(module.ParapointerOffset(1), *row.SecondParapointer);
    auto file = InFile(bytes.Build());
    file.resize(file.size() - row.BytesCut);
    FakeRun fake;
    fake.Open(file, Hit);
    fake.Con.Answers = {"n"};
    RunRecogniser(fake.Run, fake.Scan, RecogniseS3m);
    // The second sample ends farther, at 50h * 16 + 64 = 1344, so this size also proves that the
    // second header was read.
    EXPECT_EQ(fake.Con.Output, row.Found ? Report(0x50 * 16 + 64, JunkBefore) : "");
    EXPECT_EQ(fake.Scan.ScanCursor, Hit + S3mStep);
  }
}

// Many parapointers may name the same header (a false hit in a run of "SCRM" names two, 20,000
// times over): each header is read once, and the size is that of the distinct headers.
TEST(RecogniseS3m, ReadsAHeaderThatManyParapointersNameOnce) {
  constexpr std::uint16_t Instruments = 3000;
  const S3mFixture module{
      .Instruments = {{.Length = 64, .HeaderParagraph = 0x200, .SampleParagraph = 0x220},
                      {.Length = 32, .HeaderParagraph = 0x210, .SampleParagraph = 0x230}},
      .InstrumentCountField = Instruments};
  ByteBuilder bytes;
  bytes.Append(module.Build());
  // The fixture builds just two headers, so the table is filled in by hand: even entries name the
  // first and odd ones the second, 1500 times each.
  for (std::size_t k = 0; k < Instruments; ++k) {
    bytes.PutLe16At(module.ParapointerOffset(k), k % 2 == 0 ? 0x200 : 0x210);
  }
  // The table must end before the first header at 200h * 16 = 8192, or the loop above would have
  // overwritten header bytes.
  ASSERT_LT(module.ParapointerOffset(Instruments), 0x200 * 16u);
  FakeRun fake;
  fake.Open(InFile(bytes.Build()), Hit);
  fake.Con.Answers = {"n"};
  RunRecogniser(fake.Run, fake.Scan, RecogniseS3m);
  // The second sample ends at 230h * 16 + 32 = 8992, past the first one's 220h * 16 + 64 = 8768.
  EXPECT_EQ(fake.Con.Output, Report(0x230 * 16 + 32, JunkBefore));
  // The title and counts, the parapointer table, and the two headers.
  EXPECT_EQ(ReadsOf(fake), 4);
}

TEST(RecogniseS3m, SignatureTooNearTheStartIsNotExamined) {
  FakeRun fake;
  const auto module = S3mFixture{}.Build();
  // Without its first byte the module would have to start at offset -1. The signature is still
  // intact at the hit, so only its position can rule it out, and that is decided before any read.
  fake.Open(std::vector<std::uint8_t>(module.begin() + 1, module.end()), S3mSignatureOffset - 1);
  RunRecogniser(fake.Run, fake.Scan, RecogniseS3m);
  EXPECT_EQ(fake.Con.Output, "");
  EXPECT_EQ(ReadsOf(fake), 0);
  EXPECT_EQ(fake.Scan.ScanCursor, S3mSignatureOffset - 1 + S3mStep);
}

}  // namespace
}  // namespace zephran::testing
