/*
 * Checks how the length of a Scream Tracker song is worked out from its head, and what a hit on
 * its tag leads to. The measuring test passes bare heads to MeasureStm and compares sizes. The
 * other tests open a byte buffer through FakeRun with the scan already at a tag, run RecogniseStm
 * on it, then look at the console text, the scan cursor or the number of reads.
 */
#include "formats/stm.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "report/console_report.h"
#include "support/byte_builder.h"
#include "support/fakes.h"
#include "support/recognise.h"
#include "support/stm_fixture.h"

namespace zephran::testing {
namespace {

constexpr std::size_t JunkBefore = 29;  // the songs below start here in their scanned file
// The scan stops at the tag inside the song, not at the song's first byte. The tag is 8 bytes long
// and the marker follows it at offset 28, so the tag is at offset 20 and the hit at 29 + 20 = 49.
constexpr std::int64_t Hit = JunkBefore + StmSignatureOffset;

// The built song must hold at least StmHeadSize bytes, since copy_n does not check where its
// source ends.
StmHead HeadOf(const StmFixture& song) {
  const auto bytes = song.Build();
  StmHead head;
  std::copy_n(bytes.begin(), StmHeadSize, head.Bytes.begin());
  return head;
}

// Samples in the listed records; the records between them stay empty.
std::vector<StmSampleFixture> Records(std::initializer_list<std::pair<int, StmSampleFixture>> set) {
  std::vector<StmSampleFixture> records;
  for (const auto& [index, sample] : set) {
    // The list only grows, so the order of the set does not matter: index 3 gives 4 records, index
    // 7 then gives 8, with records 4 to 6 left at their defaults.
    if (records.size() <= static_cast<std::size_t>(index)) records.resize(index + 1);
    records[index] = sample;
  }
  return records;
}

std::vector<std::uint8_t> InFile(const std::vector<std::uint8_t>& song) {
  return ByteBuilder().Fill(JunkBefore, 'x').Append(song).Build();
}

// The report and the declined question for the default title.
std::string Report(std::int64_t size, std::int64_t start) {
  return "\nНайден STM\nНазвание: \ndemo song           \nРазмер: " + std::to_string(size) + " (" +
         FormatHex32(size) + "h)\nСмещение от начала файла: " + std::to_string(start) + " (" +
         FormatHex32(start) + "h)\nИзволите записать (Y/N/A/S)? n\n";
}

struct MeasureCase {
  const char* Name;
  std::vector<StmSampleFixture> Samples;
  std::int64_t Expected;
};

TEST(MeasureStm, SongEndsWithTheSampleAtTheLargestParagraph) {
  // A paragraph is 16 bytes, so the largest fields give 65,535 * 16 + 65,535 = 1,114,095, a size
  // that needs more than 16 bits.
  const MeasureCase cases[] = {
      {"one sample", Records({{0, {.Length = 64, .Paragraph = 0x80}}}), 0x80 * 16 + 64},
      {"records 3 and 7 share the largest paragraph: record 3's length counts",
       Records(
           {{3, {.Length = 100, .Paragraph = 0x100}}, {7, {.Length = 300, .Paragraph = 0x100}}}),
       0x100 * 16 + 100},
      {"a later record at a lower paragraph does not count, however long",
       Records({{0, {.Length = 50, .Paragraph = 0x90}}, {1, {.Length = 5000, .Paragraph = 0x80}}}),
       0x90 * 16 + 50},
      {"a record with length 0 is ignored, even at the largest paragraph",
       Records({{0, {.Length = 64, .Paragraph = 0x80}}, {1, {.Length = 0, .Paragraph = 0x200}}}),
       0x80 * 16 + 64},
      {"the last record counts", Records({{30, {.Length = 10, .Paragraph = 0x100}}}),
       0x100 * 16 + 10},
      {"largest fields", Records({{0, {.Length = 0xFFFF, .Paragraph = 0xFFFF}}}), 1114095},
      {"only records at paragraph 0 hold samples", Records({{0, {.Length = 64, .Paragraph = 0}}}),
       0},
      {"all lengths 0", {}, 0},
  };
  for (const MeasureCase& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(MeasureStm(HeadOf({.Samples = row.Samples})), row.Expected);
  }
}

TEST(RecogniseStm, ReportsTheTitleOnTheLineAfterItsLabel) {
  const auto song = StmFixture{}.Build();
  FakeRun fake;
  // The bytes after the song must stay out of the reported size.
  fake.Open(ByteBuilder().Append(InFile(song)).Ascii("tail").Build(), Hit);
  fake.Con.Answers = {"n"};
  RunRecogniser(fake.Run, fake.Scan, RecogniseStm);
  EXPECT_EQ(fake.Con.Output, Report(static_cast<std::int64_t>(song.size()), JunkBefore));
  // A declined song moves the cursor by StmStep from the tag, not past the song.
  EXPECT_EQ(fake.Scan.ScanCursor, Hit + StmStep);
}

struct DropCase {
  const char* Name;
  std::vector<std::uint8_t> File;
  std::int64_t Tag;
  std::int64_t Step;
};

TEST(RecogniseStm, EachDropStepsTheCursorAsItShould) {
  const auto song = StmFixture{}.Build();
  auto withoutMarker = InFile(song);
  withoutMarker[JunkBefore + 28] = 0x1B;
  const auto tagAtEnd = ByteBuilder().Fill(40, 'x').Ascii("!Scream!").Build();
  auto cutInTable = InFile(song);
  cutInTable.resize(JunkBefore + StmHeadSize - 1);

  // A wrong marker or a short read costs StmMissStep, while a complete head without samples costs
  // StmStep.
  const DropCase cases[] = {
      {"no end-of-file marker", withoutMarker, Hit, StmMissStep},
      {"tag as the last bytes of the file: the marker read falls short", tagAtEnd, 40, StmMissStep},
      {"file ends inside the instrument table", cutInTable, Hit, StmMissStep},
      {"no sample", InFile(StmFixture{.Samples = {}}.Build()), Hit, StmStep},
  };
  for (const DropCase& row : cases) {
    SCOPED_TRACE(row.Name);
    FakeRun fake;
    fake.Open(row.File, row.Tag);
    fake.Con.Answers = {"n"};
    RunRecogniser(fake.Run, fake.Scan, RecogniseStm);
    EXPECT_EQ(fake.Con.Output, "");
    EXPECT_EQ(fake.Scan.ScanCursor, row.Tag + row.Step);
  }
}

TEST(RecogniseStm, TagTooNearTheStartReadsOnlyTheMarker) {
  FakeRun fake;
  // This song would have to start at 19 - 20 = -1. Its marker is right, so the one read succeeds
  // and the head is never asked for.
  fake.Open(ByteBuilder().Fill(19, 'x').Ascii("!Scream!").U8(StmMarker).Fill(3000).Build(), 19);
  RunRecogniser(fake.Run, fake.Scan, RecogniseStm);
  EXPECT_EQ(fake.Files.Entries.front().second->ReadCount, 1);
  EXPECT_EQ(fake.Scan.ScanCursor, 19 + StmStep);
}

}  // namespace
}  // namespace zephran::testing
