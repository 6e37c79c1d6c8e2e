/*
 * Checks how an MTM module is measured and recognised, from pure arithmetic up to a whole scan.
 * The early tests call the helpers directly: lengths are summed with 32-bit wrapping, counts are
 * taken from header bytes, and both give a size or nothing. The later tests put a built module
 * behind filler bytes, run the recogniser at that offset through a fake run, and compare the
 * console text and the scan cursor. Whether a hit is reported or dropped, the cursor must end up
 * one step past the hit, not past the module.
 */
#include "formats/mtm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "report/console_report.h"
#include "support/byte_builder.h"
#include "support/fakes.h"
#include "support/mtm_fixture.h"
#include "support/recognise.h"

namespace zephran::testing {
namespace {

// Not zero, so an offset counted from the module instead of from the file would show up in the
// report or the cursor.
constexpr std::int64_t Hit = 23;  // the modules below start here in their scanned file
// 2^40 is beyond any signed 32-bit size, so in rows using it the end of the file never decides the
// result.
constexpr std::int64_t LargeRoom = std::int64_t{1} << 40;

std::vector<std::uint8_t> InFile(const std::vector<std::uint8_t>& module) {
  return ByteBuilder().Fill(Hit, 'x').Append(module).Build();
}

// The report and the declined question for the default title.
std::string Report(std::int64_t size, std::int64_t start) {
  return "\nНайден MTM\nНазвание: demo song           \nРазмер: " + std::to_string(size) + " (" +
         FormatHex32(size) + "h)\nСмещение от начала файла: " + std::to_string(start) + " (" +
         FormatHex32(start) + "h)\nИзволите записать (Y/N/A/S)? n\n";
}

// Thirty-one samples of 100,000 bytes in all.
std::vector<std::uint32_t> HundredThousandBytesInThirtyOne() {
  std::vector<std::uint32_t> lengths(31, 3200);
  // The first sample takes what the other thirty leave: 100,000 - 96,000 = 4,000 bytes.
  lengths[0] = 100000 - 30 * 3200;
  return lengths;
}

struct MeasureCase {
  const char* Name;
  MtmCounts Counts;
  std::int32_t SampleTotal;
  // Bytes from the module's start to the end of the file; a size equal to it still fits.
  std::int64_t Room;
  // No value means the module is rejected.
  std::optional<std::int64_t> Expected;
};

TEST(MeasureMtm, SizeIsTheFixedPartPlusTheSamplesWhenPositiveAndWithinTheFile) {
  constexpr std::int32_t Max32 = std::numeric_limits<std::int32_t>::max();
  const MtmCounts none{};  // fixed part 194 + 64 = 258
  // The first row adds up as 194 + 400 * 192 for tracks + 50 * 64 for patterns + 31 * 37 for
  // sample records = 81,341, plus 100,000 of samples. LastPattern is an index, so 49 means 50
  // patterns and 0 still costs 64 bytes.
  const MeasureCase cases[] = {
      {"400 tracks, 50 patterns, 31 samples of 100,000 bytes",
       {.Tracks = 400, .LastPattern = 49, .Samples = 31},
       100000,
       LargeRoom,
       181341},
      {"no samples: the fixed part alone", none, 0, LargeRoom, 258},
      {"the comment counts", {.CommentLength = 1000}, 0, LargeRoom, 1258},
      {"largest counts",
       {.Tracks = 0xFFFF, .LastPattern = 0xFF, .CommentLength = 0xFFFF, .Samples = 0xFF},
       0,
       LargeRoom,
       12674268},
      {"ends exactly at the end of the file", none, 42, 300, 300},
      {"one byte beyond the end", none, 43, 300, std::nullopt},
      {"samples wrap the size to 0", none, -258, LargeRoom, std::nullopt},
      {"a negative size", none, -259, LargeRoom, std::nullopt},
      {"the largest positive size", none, Max32 - 258, LargeRoom, Max32},
      {"a size past 2^31 - 1 wraps negative", none, Max32 - 257, LargeRoom, std::nullopt},
  };
  for (const MeasureCase& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(MeasureMtm(row.Counts, row.SampleTotal, row.Room), row.Expected);
  }
}

TEST(MtmSampleTotal, LengthsAreSigned32BitAndWrap) {
  const struct {
    const char* Name;
    std::vector<std::uint32_t> Lengths;
    std::int32_t Expected;
  } cases[] = {
      {"no samples", {}, 0},
      {"three samples", {100, 200, 300}, 600},
      {"FFFFFFFFh counts as -1", {0xFFFFFFFF, 10}, 9},
      {"a sum past 2^31 - 1 wraps negative",
       {0x7FFFFFFF, 1},
       std::numeric_limits<std::int32_t>::min()},
      {"two halves of 2^32 wrap to 0", {0x80000000, 0x80000000}, 0},
      {"255 samples", std::vector<std::uint32_t>(255, 0x01000000), -16777216},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    // Sample data is left out because lengths such as 7FFFFFFFh would otherwise need gigabytes;
    // only the length fields matter here.
    const auto module = MtmFixture{.SampleLengths = row.Lengths, .SampleData = false}.Build();
    // The count must fit in a byte, so 255 lengths is the most a row can hold.
    const auto samples = static_cast<std::uint8_t>(row.Lengths.size());
    const auto lengths =
        std::span(module).subspan(MtmFirstSampleLengthOffset, MtmSampleLengthsSpan(samples));
    EXPECT_EQ(MtmSampleTotal(lengths), row.Expected);
  }
}

TEST(MtmSampleTotal, SumsOnlyTheWholeFieldsItIsGiven) {
  const auto module = MtmFixture{.SampleLengths = {100, 200, 300}, .SampleData = false}.Build();
  const auto lengths =
      std::span(module).subspan(MtmFirstSampleLengthOffset, MtmSampleLengthsSpan(3) - 1);
  EXPECT_EQ(MtmSampleTotal(lengths), 300);  // the third length is cut short by a byte
}

TEST(ReadMtmCounts, TakesEachCountFromItsField) {
  const auto module = MtmFixture{
      .TrackCount = 0x1234,
      .LastPattern = 0x56,
      .LastOrder = 0x77,
      .Comment = std::string(0x89, 'c'),
      .SampleLengths = {
          1, 2, 3}}.Build();
  MtmHeader header;
  std::copy_n(module.begin(), MtmHeaderSize, header.Bytes.begin());
  const MtmCounts counts = ReadMtmCounts(header);
  EXPECT_EQ(counts.Tracks, 0x1234);
  EXPECT_EQ(counts.LastPattern, 0x56);
  EXPECT_EQ(counts.CommentLength, 0x89);
  EXPECT_EQ(counts.Samples, 3);
}

TEST(RecogniseMtm, MeasuresTheWorkedModuleOf181341Bytes) {
  const auto module =
      MtmFixture{
          .TrackCount = 400, .LastPattern = 49, .SampleLengths = HundredThousandBytesInThirtyOne()}
          .Build();
  // Confirms the fixture's own size first, so a later mismatch points to the recogniser.
  ASSERT_EQ(module.size(), 181341u);
  FakeRun fake;
  fake.Open(InFile(module), Hit);
  fake.Con.Answers = {"n"};
  RunRecogniser(fake.Run, fake.Scan, RecogniseMtm);
  EXPECT_EQ(fake.Con.Output, Report(181341, Hit));
  EXPECT_EQ(fake.Scan.ScanCursor, Hit + MtmStep);
}

TEST(RecogniseMtm, DropsTheHitWithItsStep) {
  // Four sample records, the file ending inside the last length field.
  auto lastLengthCut = InFile(MtmFixture{.SampleLengths = {1, 2, 3, 4}}.Build());
  // Keeps three whole records' lengths and 3 of the fourth length's 4 bytes.
  lastLengthCut.resize(Hit + MtmFirstSampleLengthOffset + 3 * MtmSampleRecordSize + 3);
  const struct {
    const char* Name;
    std::vector<std::uint8_t> File;
  } cases[] = {
      {"header cut short", ByteBuilder().Fill(Hit, 'x').Ascii("MTM").Fill(27).Build()},
      {"sample records run past the end", lastLengthCut},
      {"samples wrap the size below 0",
       InFile(MtmFixture{.SampleLengths = {0x80000000}, .SampleData = false}.Build())},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    FakeRun fake;
    fake.Open(row.File, Hit);
    RunRecogniser(fake.Run, fake.Scan, RecogniseMtm);
    // Empty output also proves that no question was asked, so no answer is queued.
    EXPECT_EQ(fake.Con.Output, "");
    EXPECT_EQ(fake.Scan.ScanCursor, Hit + MtmStep);
  }
}

TEST(RecogniseMtm, AcceptsAModuleEndingExactlyAtTheEndOfTheFile) {
  const auto module = MtmFixture{.SampleLengths = {}}.Build();
  FakeRun fake;
  fake.Open(InFile(module), Hit);
  fake.Con.Answers = {"n"};
  RunRecogniser(fake.Run, fake.Scan, RecogniseMtm);
  EXPECT_EQ(fake.Con.Output, Report(static_cast<std::int64_t>(module.size()), Hit));
  // With no samples there are no lengths to fetch, so a single read has to be enough.
  EXPECT_EQ(fake.Files.Entries.front().second->ReadCount, 1);  // no sample to read
  EXPECT_EQ(fake.Scan.ScanCursor, Hit + MtmStep);
}

}  // namespace
}  // namespace zephran::testing
