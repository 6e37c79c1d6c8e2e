/*
 * Runs the three transfer functions on small in-memory files with errors planted at chosen
 * offsets. ReadChecked and ReadQuiet go through the same table of cases and differ in how a
 * shortfall is told: the first prints a message and returns Failed, the second prints nothing and
 * returns true. WriteChecked is tested like ReadChecked, on an output file. None of them may move
 * ScanCursor; that is left to the caller.
 */
#include "scan/block_io.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/byte_builder.h"
#include "support/fakes.h"

namespace zephran::testing {
namespace {

// Not zero, so that a function that reset the cursor would be noticed.
constexpr std::int64_t Cursor = 10;
constexpr std::int64_t Snapshot = 100;

struct TransferCase {
  const char* Name;
  std::int64_t Position;
  std::size_t Count;
  std::optional<std::int64_t> FailFrom;
  bool ShortFall;
};

// Position plus Count decides: 90 + 20 = 110 runs past the 100 bytes, while 0 bytes asked at
// offset 100 is a complete transfer although nothing lies there.
const TransferCase Cases[] = {
    {"whole transfer", 0, 100, std::nullopt, false},
    {"nothing asked", 100, 0, std::nullopt, false},
    {"runs past the end", 90, 20, std::nullopt, true},
    {"starts at the end", 100, 1, std::nullopt, true},
    {"planted error", 0, 50, 20, true},
};

// A 100-byte SourceFile with an optional planted read fault, the cursor at a hit.
void OpenSource(FakeRun& fake, std::optional<std::int64_t> failReadsFrom) {
  fake.Open(ByteBuilder().Fill(100, 0x55).Build(), Cursor);
  fake.Files.Entries.back().second->FailReadsFrom = failReadsFrom;
  fake.Scan.FileSizeSnapshot = Snapshot;
}

zephran::TransferResult ResultOf(bool shortFall) {
  return shortFall ? zephran::TransferResult::Failed : zephran::TransferResult::Complete;
}

TEST(ReadChecked, ReportsAShortfallAndFails) {
  for (const TransferCase& row : Cases) {
    SCOPED_TRACE(row.Name);
    FakeRun fake;
    OpenSource(fake, row.FailFrom);
    std::vector<std::uint8_t> buffer(row.Count);
    EXPECT_EQ(ReadChecked(fake.Run, *fake.Scan.SourceFile, row.Position, buffer),
              ResultOf(row.ShortFall));
    EXPECT_EQ(fake.Con.Output, row.ShortFall ? "\aОшибка чтения\n" : "");
    EXPECT_EQ(fake.Scan.ScanCursor, Cursor) << "the caller ends the file";
  }
}

TEST(ReadQuiet, ReportsAShortfallOnlyThroughItsResult) {
  for (const TransferCase& row : Cases) {
    SCOPED_TRACE(row.Name);
    FakeRun fake;
    OpenSource(fake, row.FailFrom);
    std::vector<std::uint8_t> buffer(row.Count);
    // Here true means failure, the other way round from a function that returns success.
    EXPECT_EQ(ReadQuiet(fake.Scan, row.Position, buffer), row.ShortFall);
    EXPECT_EQ(fake.Con.Output, "");
    EXPECT_EQ(fake.Scan.ScanCursor, Cursor) << "the recogniser steps on by itself";
  }
}

TEST(WriteChecked, ReportsAShortfallAndFails) {
  struct Row {
    const char* Name;
    std::optional<std::int64_t> FailFrom;
    bool ShortFall;
  };
  // 60 bytes are written, so an error from offset 30 on meets the write half way and one from 0 at
  // its first byte.
  const Row rows[] = {{"written", std::nullopt, false},
                      {"disk full half way", 30, true},
                      {"nothing written", 0, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    FakeRun fake;
    OpenSource(fake, std::nullopt);
    fake.Files.Add("OUT", {}).FailWritesFrom = row.FailFrom;
    const auto out = fake.Files.OpenForPatching("OUT");
    const std::vector<std::uint8_t> bytes(60, 0x77);
    EXPECT_EQ(WriteChecked(fake.Run, *out, 0, bytes), ResultOf(row.ShortFall));
    EXPECT_EQ(fake.Con.Output, row.ShortFall ? "\aОшибка записи\n" : "");
    EXPECT_EQ(fake.Scan.ScanCursor, Cursor) << "the caller ends the file";
  }
}

}  // namespace
}  // namespace zephran::testing
