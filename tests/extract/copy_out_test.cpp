/*
 * Checks how CopyOut moves a range of an open source file into a named output file, using files in
 * memory and a console with scripted answers. A CopyFixture holds the source and the fakes; a test
 * sets faults or answers on them first, then calls CopyOut and compares the returned CopyResult,
 * the console text, the output bytes and the logged transfers. Table tests build a new fixture for
 * each row, so no fault or log carries over. PrintTo stands in the namespace of CopyResult because
 * GoogleTest finds it by argument-dependent lookup.
 */
#include "extract/copy_out.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/byte_builder.h"
#include "support/fakes.h"

namespace zephran {

// How a copy-out result shows in a failure message.
void PrintTo(const CopyResult& result, std::ostream* out) {
  *out << (result.Created ? *result.Created : "nothing created")
       << (result.Bytes == TransferResult::Failed ? ", fell short" : "")
       << (result.Uncreatable ? ", could not be created" : "");
}

}  // namespace zephran

namespace zephran::testing {
namespace {

// Printed before the output file is opened, so it also precedes the overwrite question and the
// message of a failed creation.
constexpr std::string_view Writing = "Пишем в файл: mus_0.wav\n";
constexpr std::string_view Overwrite =
    "\aФайл с таким именем уже существует. Перезаписать? (Y/N)\n";
// Room for three full blocks of 32768 (98304 bytes) and a rest, so that both block boundaries and
// ranges past the end can be tested.
constexpr std::size_t SourceSize = 100000;

// Bytes that differ from their neighbours, so that a misplaced block shows.
std::vector<std::uint8_t> Counting(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  // The i / 251 term breaks the period of 256 that i * 7 alone would have. Blocks start at
  // multiples of 256, so without it they would all look alike; with it byte 0 is 0, byte 32768 is
  // 130 and byte 65536 is 5.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Nothing is clamped: start + size must not exceed the size of bytes.
std::vector<std::uint8_t> Range(const std::vector<std::uint8_t>& bytes, std::size_t start,
                                std::size_t size) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(start),
          bytes.begin() + static_cast<std::ptrdiff_t>(start + size)};
}

struct CopyFixture {
  CopyFixture() {
    Fake.Open(Source, 0);
    // A value other than zero, so that a CopyOut that moved or reset the cursor would be noticed.
    Fake.Scan.ScanCursor = 5;
  }
  // Relies on the source being the first entry, which holds because the constructor opens it
  // before a test adds or creates another file.
  MemoryFileData& SourceData() { return *Fake.Files.Entries.front().second; }

  std::vector<std::uint8_t> Source = Counting(SourceSize);
  FakeRun Fake;
};

// The other fields keep their defaults, so a match also means that no transfer failed and the file
// could be created.
CopyResult Created(const std::string& name) { return {.Created = name}; }
// Created, and then a read or a write fell short.
CopyResult FellShort(const std::string& name) {
  // The name stays set because the incomplete file is kept.
  return {.Created = name, .Bytes = TransferResult::Failed};
}

TEST(CopyOut, CopiesInBlocksOf32768AndAFinalBlock) {
  // Not zero, so that offsets in the source and in the output differ: for size 32769 the reads
  // start at 10 and 32778, the writes at 0 and 32768.
  constexpr std::int64_t Start = 10;
  struct Row {
    std::size_t Size;
    std::vector<Transfer> Reads;
    std::vector<Transfer> Writes;
  };
  // Sizes on both sides of one and two blocks. An exact multiple such as 65536 must not end with
  // an empty transfer, and size 0 makes none at all.
  const Row rows[] = {
      {0, {}, {}},
      {1, {{Start, 1}}, {{0, 1}}},
      {32767, {{Start, 32767}}, {{0, 32767}}},
      {32768, {{Start, 32768}}, {{0, 32768}}},
      {32769, {{Start, 32768}, {Start + 32768, 1}}, {{0, 32768}, {32768, 1}}},
      {65536, {{Start, 32768}, {Start + 32768, 32768}}, {{0, 32768}, {32768, 32768}}},
      {65537,
       {{Start, 32768}, {Start + 32768, 32768}, {Start + 65536, 1}},
       {{0, 32768}, {32768, 32768}, {65536, 1}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Size);
    CopyFixture copy;
    EXPECT_EQ(CopyOut(copy.Fake.Run, copy.Fake.Scan, Start, static_cast<std::int64_t>(row.Size),
                      "mus_0.wav"),
              Created("mus_0.wav"));
    EXPECT_EQ(copy.Fake.Con.Output, Writing);
    EXPECT_EQ(copy.SourceData().Reads, row.Reads);
    EXPECT_EQ(copy.Fake.Files.Contents("mus_0.wav"), Range(copy.Source, Start, row.Size));
    // The output is the newest entry, as CopyOut created it last.
    EXPECT_EQ(copy.Fake.Files.Entries.back().second->Writes, row.Writes);
    EXPECT_EQ(copy.Fake.Scan.ScanCursor, 5);
  }
}

// Only the first character of the answer counts, in either case: "yes" replaces the file, while "
// y", an empty line and the end of input keep it.
TEST(CopyOut, AsksBeforeReplacingAnExistingName) {
  struct Row {
    const char* Name;
    std::optional<std::string> Answer;  // nullopt: input has ended
    bool Unreadable;
    bool Replaced;
  };
  const Row rows[] = {
      {"Y", "Y", false, true},
      {"y", "y", false, true},
      {"yes", "yes", false, true},
      {"n", "n", false, false},
      {"N", "N", false, false},
      {"empty line", "", false, false},
      {"end of input", std::nullopt, false, false},
      {"blank before y", " y", false, false},
      {"an unreadable file exists as well", "y", true, true},
      {"an unreadable file kept", "n", true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    CopyFixture copy;
    // If the old file were not emptied first, its bytes from 12 to 49 would remain behind the new
    // ones.
    const std::vector<std::uint8_t> old(50, 0xEE);  // longer than the new range
    // An existing file that can't be read must still bring up the question, so the check for it
    // can't depend on reading it.
    copy.Fake.Files.Add("mus_0.wav", old).Readable = !row.Unreadable;
    if (row.Answer) copy.Fake.Con.Answers = {*row.Answer};
    // A refusal is not a failure: the result is empty, with no name and no error.
    EXPECT_EQ(CopyOut(copy.Fake.Run, copy.Fake.Scan, 100, 12, "mus_0.wav"),
              row.Replaced ? Created("mus_0.wav") : CopyResult{});
    EXPECT_EQ(copy.Fake.Con.Output,
              std::string(Writing) + std::string(Overwrite) + row.Answer.value_or("") + "\n");
    EXPECT_EQ(copy.Fake.Files.Contents("mus_0.wav"),
              row.Replaced ? Range(copy.Source, 100, 12) : old);
  }
}

// A block that can't be read in full is not written at all. The 70000 bytes split into 32768,
// 32768 and 4464, so an error at 40000 keeps 32768 bytes and one at 69999 keeps 65536.
TEST(CopyOut, ReadFailureKeepsTheCompleteBlocksAndFallsShort) {
  struct Row {
    const char* Name;
    std::int64_t Start;
    std::int64_t Size;
    // With nullopt the failure comes from the end of the source: 40000 + 60001 is one byte past
    // its 100000, which costs the whole second block.
    std::optional<std::int64_t> FailReadsFrom;
    std::size_t Kept;
  };
  const Row rows[] = {
      {"error in the second block", 0, 70000, 40000, 32768},
      {"error in the final block", 0, 70000, 69999, 65536},
      {"error in the first block", 0, 70000, 0, 0},
      {"range runs past the end of the file", 90000, 20000, std::nullopt, 0},
      {"final block runs past the end", 40000, 60001, std::nullopt, 32768},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    CopyFixture copy;
    copy.SourceData().FailReadsFrom = row.FailReadsFrom;
    EXPECT_EQ(CopyOut(copy.Fake.Run, copy.Fake.Scan, row.Start, row.Size, "mus_0.wav"),
              FellShort("mus_0.wav"));
    EXPECT_EQ(copy.Fake.Con.Output, std::string(Writing) + "\aОшибка чтения\n");
    EXPECT_EQ(copy.Fake.Files.Contents("mus_0.wav"),
              Range(copy.Source, static_cast<std::size_t>(row.Start), row.Kept));
  }
}

// Unlike a failed read, a failed write keeps part of a block: the second one gets 40000 - 32768 =
// 7232 bytes into the file before the fault.
TEST(CopyOut, WriteFailureKeepsWhatWasWrittenAndFallsShort) {
  CopyFixture copy;
  copy.Fake.Files.CreatedFilesFailWritesFrom = 40000;
  EXPECT_EQ(CopyOut(copy.Fake.Run, copy.Fake.Scan, 0, 90000, "mus_0.wav"), FellShort("mus_0.wav"));
  EXPECT_EQ(copy.Fake.Con.Output, std::string(Writing) + "\aОшибка записи\n");
  EXPECT_EQ(copy.Fake.Files.Contents("mus_0.wav"), Range(copy.Source, 0, 40000));
  EXPECT_EQ(copy.SourceData().Reads, (std::vector<Transfer>{{0, 32768}, {32768, 32768}}))
      << "nothing is read after the failed write";
}

// A copy inside the file system leaves what the block copy leaves: where it falls short, it is
// cut back to its complete blocks, and the block copy takes it up from there and meets the
// failure itself, with its message.
TEST(CopyOut, CopyInsideTheFileSystemEndsAsTheBlockCopyDoes) {
  struct Row {
    const char* Name;
    std::int64_t Start;
    std::int64_t Size;
    std::optional<std::int64_t> FailReadsFrom;
    std::optional<std::int64_t> FailWritesFrom;  // in the output file
    // Without the cut the block copy has no clean boundary to resume from, so it reads nothing,
    // the 40000 bytes stay and a write error is reported, although a read failed first.
    bool OutputCannotBeCut;
    std::string Message;
    std::size_t Kept;
    std::vector<Transfer> BlockReads;  // what the block copy read after the copy inside
  };
  const std::string readError = "\aОшибка чтения\n";
  const std::string writeError = "\aОшибка записи\n";
  // In the row that starts at 40000, one full block is kept, so the block copy resumes at 40000 +
  // 32768 = 72768 with 27233 bytes to go and meets the end of the source.
  const Row rows[] = {
      {"whole range", 10, 90000, {}, {}, false, "", 90000, {}},
      {"one byte", 10, 1, {}, {}, false, "", 1, {}},
      {"read error in the second block",
       0,
       70000,
       40000,
       {},
       false,
       readError,
       32768,
       {{32768, 32768}}},
      {"read error at a block boundary",
       0,
       70000,
       65536,
       {},
       false,
       readError,
       65536,
       {{65536, 70000 - 65536}}},
      {"read error in the first block", 0, 70000, 100, {}, false, readError, 0, {{0, 32768}}},
      {"range runs past the end of the file",
       40000,
       60001,
       {},
       {},
       false,
       readError,
       32768,
       {{72768, 60001 - 32768}}},
      {"disk full inside the second block",
       0,
       90000,
       {},
       40000,
       false,
       writeError,
       40000,
       {{32768, 32768}}},
      {"disk full at a block boundary",
       0,
       90000,
       {},
       65536,
       false,
       writeError,
       65536,
       {{65536, 90000 - 65536}}},
      {"disk full at once", 0, 90000, {}, 0, false, writeError, 0, {{0, 32768}}},
      {"a part block that cannot be cut away", 0, 70000, 40000, {}, true, writeError, 40000, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    CopyFixture copy;
    // Has to be set before the file is opened again, as the open file takes it up then.
    copy.Fake.Files.CopiesInside = true;
    copy.Fake.Open(copy.Source, 0);  // opened again, to copy inside
    copy.Fake.Scan.ScanCursor = 5;
    // Larger than the 100000 bytes really there. The range that ends at 100001 fits this snapshot
    // and must still fail, so the outcome has to come from the bytes moved.
    copy.Fake.Scan.FileSizeSnapshot = 123456;
    copy.SourceData().FailReadsFrom = row.FailReadsFrom;
    copy.Fake.Files.CreatedFilesFailWritesFrom = row.FailWritesFrom;
    copy.Fake.Files.CreatedFilesCannotBeCut = row.OutputCannotBeCut;
    // An empty Message also marks the rows that must succeed.
    EXPECT_EQ(CopyOut(copy.Fake.Run, copy.Fake.Scan, row.Start, row.Size, "mus_0.wav"),
              row.Message.empty() ? Created("mus_0.wav") : FellShort("mus_0.wav"));
    EXPECT_EQ(copy.Fake.Con.Output, std::string(Writing) + row.Message);
    EXPECT_EQ(copy.Fake.Files.Contents("mus_0.wav"),
              Range(copy.Source, static_cast<std::size_t>(row.Start), row.Kept));
    // The copy inside is requested once, for the whole range, and not block by block.
    EXPECT_EQ(copy.SourceData().Copies,
              (std::vector<Transfer>{{row.Start, static_cast<std::size_t>(row.Size)}}));
    EXPECT_EQ(copy.SourceData().Reads, row.BlockReads);
    EXPECT_EQ(copy.Fake.Scan.ScanCursor, 5) << "a copy-out leaves the cursor alone";
  }
}

TEST(CopyOut, FileThatCannotBeCreatedIsReportedAndEndsTheRun) {
  struct Row {
    const char* Name;
    bool FailCreate;
    bool NameIsADirectory;
    std::string Output;
  };
  const Row rows[] = {
      {"cannot be created", true, false,
       std::string(Writing) + "\aНе могу открыть файл на запись\n"},
      {"a directory of that name", false, true,
       std::string(Writing) + std::string(Overwrite) + "y\n\aНе могу открыть файл на запись\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    CopyFixture copy;
    copy.Fake.Files.FailCreate = row.FailCreate;
    if (row.NameIsADirectory) copy.Fake.Files.Add("mus_0.wav", {}).IsDirectory = true;
    // Only the directory row asks and uses this answer; where creation simply fails, no question
    // appears.
    copy.Fake.Con.Answers = {"y"};
    EXPECT_EQ(CopyOut(copy.Fake.Run, copy.Fake.Scan, 0, 100, "mus_0.wav"),
              CopyResult{.Uncreatable = true});
    EXPECT_EQ(copy.Fake.Con.Output, row.Output);
    // The source is not read until there is an output file to write to.
    EXPECT_TRUE(copy.SourceData().Reads.empty());
  }
}

// A negative size acts like size 0: the file is created and the result is a success.
TEST(CopyOut, NegativeSizeCreatesAnEmptyFileAndMovesNoByte) {
  CopyFixture copy;
  EXPECT_EQ(CopyOut(copy.Fake.Run, copy.Fake.Scan, 0, -196, "mus_0.wav"), Created("mus_0.wav"));
  EXPECT_EQ(copy.Fake.Files.Contents("mus_0.wav"), std::vector<std::uint8_t>{});
  EXPECT_TRUE(copy.SourceData().Reads.empty());
}

}  // namespace
}  // namespace zephran::testing
