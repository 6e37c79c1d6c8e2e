// What the fast scan reads: every byte of the file once, header reads inside the window from
// memory, and afresh whatever a save or a change of size may have made stale.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

#include "support/engine_harness.h"

namespace zephran::testing {
namespace {

constexpr Transfer ExecutableProbe = {0, 2};

// A scan of GAME.DAT whose slots all run one behaviour, recording the transfers of each call.
struct WindowScan {
  explicit WindowScan(std::vector<std::uint8_t> bytes, Behaviour behaviour,
                      const WindowShape& window = DefaultWindow) {
    Fake.Run.Window = ScanWindow(window.Capacity, window.KeepBehind);
    Data = &Fake.Files.Add("GAME.DAT", std::move(bytes));
    Harness_.Files = &Fake.Files;
    Harness_.ScannedPath = "GAME.DAT";
    Harness_.Behaviours.fill([this, behaviour](RunState& run, FileScan& scan, Harness& harness) {
      const std::size_t before = Data->Reads.size();
      const HitOutcome outcome = behaviour(run, scan, harness);
      TransfersInCalls.emplace_back(Data->Reads.begin() + static_cast<std::ptrdiff_t>(before),
                                    Data->Reads.end());
      return outcome;
    });
    BindTraced(Fake.Run);
  }

  void Scan() {
    CurrentHarness = &Harness_;
    ScanFile(Fake.Run, "GAME.DAT");
    CurrentHarness = nullptr;
  }
  std::size_t Calls() const { return Harness_.Calls.size(); }

  FakeRun Fake;
  MemoryFileData* Data;
  std::vector<std::vector<Transfer>> TransfersInCalls;

 private:
  Harness Harness_;
};

std::vector<std::uint8_t> SignatureEvery(std::size_t gap, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t at = 10; at + 4 <= size; at += gap) {
    std::copy_n("RIFF", 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return bytes;
}

TEST(EngineWindow, ReadsEveryByteOnceHoweverManyHits) {
  const std::size_t size = 3 * ScanWindowSize + 12345;
  for (const WindowShape& window : {DefaultWindow, SmallWindow}) {
    SCOPED_TRACE(window.Name);
    WindowScan scan(SignatureEvery(1000, size), Step(4), window);
    scan.Scan();
    EXPECT_EQ(scan.Calls(), (size - 10 + 999) / 1000);
    ASSERT_FALSE(scan.Data->Reads.empty());
    EXPECT_EQ(scan.Data->Reads.front(), ExecutableProbe);
    // The rest follow each other without a gap or an overlap, to the end of the file.
    std::int64_t next = 0;
    for (std::size_t i = 1; i < scan.Data->Reads.size(); ++i) {
      EXPECT_EQ(scan.Data->Reads[i].Position, next) << "read " << i;
      next = scan.Data->Reads[i].Position + static_cast<std::int64_t>(scan.Data->Reads[i].Size);
    }
    EXPECT_EQ(next, static_cast<std::int64_t>(size));
  }
}

TEST(EngineWindow, HeaderReadsInsideTheWindowMoveNothing) {
  struct Row {
    const char* Name;
    std::int64_t Offset;  // from the hit
    std::size_t Length;
    std::vector<Transfer> Transfers;  // of the first call
  };
  const Row rows[] = {
      {"just after the signature", 4, 4, {}},
      {"a module header before its tag", -1080, 1084, {}},
      {"as far as the end of the window", 100, ScanWindowSize - 5100, {}},
      {"one byte past the window", 100, ScanWindowSize - 5099, {{5100, ScanWindowSize - 5099}}},
      {"before the file", -5001, 4, {{-1, 4}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    WindowScan scan(SignatureEvery(ScanWindowSize, 2 * ScanWindowSize),
                    [&](RunState&, FileScan& fileScan, Harness& harness) {
                      std::vector<std::uint8_t> bytes(row.Length);
                      (void)harness.Read(fileScan, fileScan.ScanCursor + row.Offset, bytes);
                      return StepOn(4);
                    });
    std::copy_n("MThd", 4, scan.Data->Bytes.begin() + 5000);  // the second hit
    scan.Scan();
    ASSERT_GE(scan.TransfersInCalls.size(), 2u);
    EXPECT_EQ(scan.TransfersInCalls[1], row.Transfers) << "the call at 5000";
  }
}

// Writes one answer's worth of find: offers 10 bytes from the hit, then reads the hit again.
HitOutcome OfferThenReadAgain(RunState& run, FileScan& scan, Harness& harness) {
  std::array<std::uint8_t, 4> bytes{};
  const Offer offer = OfferSave(run, scan, scan.ScanCursor, 10, ".dat");
  (void)harness.Read(scan, scan.ScanCursor, bytes);
  return Offered(offer, 4);
}

// Gives the file under scan times within the granularity of the clock, as a file written just
// before the run has: nothing can prove it unchanged after a question.
void WrittenJustNow(WindowScan& scan) {
  const MemoryFileSystem& files = scan.Fake.Files;
  scan.Data->ModifiedNs = scan.Data->ChangedNs =
      files.ClockNs / files.TimeGranularityNs * files.TimeGranularityNs;
}

TEST(EngineWindow, AQuestionOrASaveMakesEveryLaterReadFresh) {
  WindowScan scan(SignatureEvery(50000, 200000), &OfferThenReadAgain);
  WrittenJustNow(scan);
  scan.Fake.Con.Answers = {"n", "y"};
  scan.Scan();
  ASSERT_EQ(scan.TransfersInCalls.size(), 4u);
  EXPECT_EQ(scan.TransfersInCalls[0], (std::vector<Transfer>{{10, 4}}))
      << "declined: the read after the question goes to the file";
  EXPECT_EQ(scan.TransfersInCalls[1], (std::vector<Transfer>{{50010, 10}, {50010, 4}}))
      << "the copy, then the read after it";
  // The passes after the questions read the file from their cursor again, a short stretch
  // first.
  const auto& reads = scan.Data->Reads;
  for (const Transfer fresh :
       {Transfer{14, ScanWindowFirstReach}, Transfer{50014, ScanWindowFirstReach}}) {
    EXPECT_NE(std::find(reads.begin(), reads.end(), fresh), reads.end()) << fresh.Position;
  }
  EXPECT_EQ(scan.Fake.Files.Contents("mus_0.dat")->size(), 10u);
}

TEST(EngineWindow, AfterAQuestionTheWindowGrowsFromAShortRead) {
  const std::size_t size = 3 * ScanWindowSize;
  WindowScan scan(SignatureEvery(size, size), &OfferThenReadAgain);
  WrittenJustNow(scan);
  scan.Scan();
  // The probe, the first window (and the read ahead behind it, thrown away at the question),
  // the read after the question; then the fresh window doubles from a short first read while
  // it has room, without a gap or an overlap, to the end.
  const auto& reads = scan.Data->Reads;
  const auto afterQuestion = std::find(reads.begin(), reads.end(), Transfer{10, 4});
  ASSERT_NE(afterQuestion, reads.end());
  const auto first = static_cast<std::size_t>(afterQuestion - reads.begin()) + 1;
  ASSERT_GE(reads.size(), first + 5);
  std::int64_t next = 14;
  std::size_t reach = ScanWindowFirstReach;
  for (std::size_t i = first; i < reads.size(); ++i, reach *= 2) {
    EXPECT_EQ(reads[i].Position, next) << "read " << i;
    if (reach < ScanWindowSize) {
      EXPECT_EQ(reads[i].Size, reach) << "read " << i;
    }
    next = reads[i].Position + static_cast<std::int64_t>(reads[i].Size);
  }
  EXPECT_EQ(next, static_cast<std::int64_t>(size));
}

TEST(EngineWindow, QuestionsAndSavesLeaveTheWindowOfAFileProvablyUnchanged) {
  const std::size_t size = 3 * ScanWindowSize + 12345;
  for (const WindowShape& window : {DefaultWindow, SmallWindow}) {
    SCOPED_TRACE(window.Name);
    WindowScan scan(SignatureEvery(50000, size), &OfferThenReadAgain);
    scan.Fake.Con.Answers = {"n", "y", "n"};
    scan.Scan();
    ASSERT_GE(scan.TransfersInCalls.size(), 3u);
    EXPECT_EQ(scan.TransfersInCalls[0], std::vector<Transfer>{}) << "declined: from the window";
    EXPECT_EQ(scan.TransfersInCalls[1], (std::vector<Transfer>{{50010, 10}})) << "the copy alone";
    // Besides the probe and the copy, the reads follow each other without a gap or an overlap.
    std::int64_t next = 0;
    for (const Transfer& read : scan.Data->Reads) {
      if (read == ExecutableProbe || read == Transfer{50010, 10}) continue;
      EXPECT_EQ(read.Position, next);
      next = read.Position + static_cast<std::int64_t>(read.Size);
    }
    EXPECT_EQ(next, static_cast<std::int64_t>(size));
  }
}

// What a question leaves of the window, by what happened to the file meanwhile: the read after
// the question is served by the window only when the file provably did not change.
TEST(EngineWindow, AfterAQuestionTheWindowStaysOnlyForAFileProvablyUnchanged) {
  constexpr std::int64_t Second = MemoryFileSystem::Second;
  struct Row {
    const char* Name;
    std::int64_t WrittenAgoNs;  // before the clock at the scan
    std::function<void(MemoryFileData&)> WhileAsking;
    bool Identified;
    bool Kept;
  };
  const auto rewrite = [](MemoryFileData& data) { data.Bytes[150000] = 'x'; };
  const Row rows[] = {
      {"untouched, written long before", 100 * Second, {}, true, true},
      {"untouched, written just over the granularity before", 2 * Second + 1, {}, true, true},
      {"untouched, written the granularity before", 2 * Second, {}, true, false},
      {"untouched, written just before", 0, {}, true, false},
      {"rewritten in place, written long before", 100 * Second, rewrite, true, false},
      {"rewritten in place within the granularity of the times", 0, rewrite, true, false},
      {"its times set anew", 100 * Second, [](MemoryFileData& data) { data.ModifiedNs += Second; },
       true, false},
      {"status changed", 100 * Second, [](MemoryFileData& data) { ++data.ChangedNs; }, true, false},
      {"replaced by another file of its size and times", 100 * Second,
       [](MemoryFileData& data) { data.Inode += 100; }, true, false},
      {"no identity told", 100 * Second, {}, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    WindowScan scan(SignatureEvery(50000, 200000), &OfferThenReadAgain);
    MemoryFileSystem& files = scan.Fake.Files;
    files.GivesIdentity = row.Identified;
    scan.Data->ModifiedNs = scan.Data->ChangedNs = files.ClockNs - row.WrittenAgoNs;
    scan.Fake.Con.WhileAsking = [&scan, &row](int question) {
      if (question == 1 && row.WhileAsking) row.WhileAsking(*scan.Data);
    };
    scan.Fake.Con.Answers = {"n"};
    scan.Scan();
    ASSERT_FALSE(scan.TransfersInCalls.empty());
    EXPECT_EQ(scan.TransfersInCalls[0].empty(), row.Kept);
  }
}

// After "A" no question comes between the saves, and each save may write to the file under
// scan: the read after a copy is served by the window only while the file provably did not
// change, here rewritten in place while the second find is copied.
TEST(EngineWindow, AfterAnswerAEachSaveKeepsTheWindowOnlyForAFileProvablyUnchanged) {
  constexpr Transfer SecondCopy = {50010, 10};
  for (const bool rewritten : {false, true}) {
    SCOPED_TRACE(rewritten ? "rewritten while the second find is copied" : "untouched");
    WindowScan scan(SignatureEvery(50000, 200000), &OfferThenReadAgain);
    scan.Data->BeforeRead = [rewritten, SecondCopy](MemoryFileData& data) {
      if (rewritten && data.Reads.back() == SecondCopy) data.Bytes[150000] = 'x';
    };
    scan.Fake.Con.Answers = {"a"};
    scan.Scan();
    ASSERT_GE(scan.TransfersInCalls.size(), 3u);
    EXPECT_EQ(scan.TransfersInCalls[0], (std::vector<Transfer>{{10, 10}})) << "after the question";
    const std::vector<Transfer> reads = rewritten ? std::vector<Transfer>{SecondCopy, {50010, 4}}
                                                  : std::vector<Transfer>{SecondCopy};
    EXPECT_EQ(scan.TransfersInCalls[1], reads);
    EXPECT_EQ(scan.Fake.Con.Questions, 1);
  }
}

// What the walks of one pass came to stands for the file under that pass's size snapshot only:
// when the file has grown or shrunk before the next pass, a walk that ended at the old end
// would end elsewhere now.
TEST(EngineWindow, WalksRememberedInOnePassAreForgottenWhenTheSizeChanges) {
  struct Row {
    const char* Name;
    std::int64_t SizeChange;
    bool Kept;
  };
  const Row rows[] = {
      {"the same size", 0, true},
      {"grown", 1000, false},
      {"shrunk", -1000, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    std::optional<ChainMemo::Outcome> later;
    WindowScan scan(SignatureEvery(50000, 200000), [&row, &later](RunState&, FileScan& fileScan,
                                                                  Harness& harness) {
      const auto chains = [&fileScan](std::int64_t start) {
        return fileScan.Window.ChainsFrom(*fileScan.SourceFile, fileScan.FileSizeSnapshot,
                                          ChainKind::Midi, start);
      };
      if (fileScan.ScanCursor == 10) {
        chains(10).Remember(100, 189990);  // a walk from 110 that ended at 190000
        std::vector<std::uint8_t>& bytes = harness.Source().Bytes;
        bytes.resize(static_cast<std::size_t>(200000 + row.SizeChange), 'g');
      } else if (fileScan.ScanCursor == 50010) {
        later = chains(50010).Find(110 - 50010);
      }
      return StepOn(4);
    });
    scan.Scan();
    ASSERT_GE(scan.Calls(), 2u);
    if (row.Kept) {
      EXPECT_EQ(later, std::optional<ChainMemo::Outcome>(190000 - 50010));
    } else {
      EXPECT_EQ(later, std::nullopt);
    }
  }
}

TEST(EngineWindow, ChangeOfSizeBetweenPassesReadsAFreshWindow) {
  WindowScan scan(SignatureEvery(50000, 200000),
                  [](RunState&, FileScan& fileScan, Harness& harness) {
                    if (fileScan.ScanCursor == 10) harness.Source().Bytes.resize(150000);
                    return StepOn(4);
                  });
  scan.Scan();
  EXPECT_EQ(scan.Calls(), 3u);
  EXPECT_EQ(scan.Data->Reads,
            (std::vector<Transfer>{ExecutableProbe, {0, 200000}, {14, 150000 - 14}}));
}

TEST(EngineWindow, ReadFaultRereadsOnlyTheChunkThatFails) {
  WindowScan scan(std::vector<std::uint8_t>(100000), Step(4));
  scan.Data->FailReadsFrom = 40000;
  scan.Scan();
  EXPECT_EQ(scan.Data->Reads,
            (std::vector<Transfer>{ExecutableProbe, {0, 100000}, {32768, ScanBufferSize}}));
  EXPECT_EQ(scan.Fake.Con.Output, "GAME.DAT  \n\b-\b\\\aОшибка чтения\n");
}

}  // namespace
}  // namespace zephran::testing
