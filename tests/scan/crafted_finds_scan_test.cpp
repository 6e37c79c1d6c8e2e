// Whole scans of crafted files in which every hit is a find asked about: what the walks learned
// before a question serves after it while the file provably did not change, so the file is read
// a bounded number of times over, and the run says exactly what a run that reads everything
// afresh after each question says.
#include <gtest/gtest.h>

#include <numeric>

#include "run/signature_table.h"
#include "scan/scan_file.h"
#include "support/fakes.h"
#include "support/hostile_inputs.h"
#include "support/text_count.h"

namespace zephran::testing {
namespace {

struct ScanOfFinds {
  std::string Output;
  std::int64_t BytesRead = 0;
};

// Scans GAME.DAT with every slot, answering each question with `answer` (none: end of input),
// on a file written long before the run or just before it.
ScanOfFinds ScanEverySlot(const std::vector<std::uint8_t>& bytes, const char* answer,
                          bool writtenJustBefore) {
  FakeRun fake;
  const std::vector<std::string> arguments = {"*.*", "/ALL"};
  BuildSignatureTable(fake.Run.Table, arguments);
  MemoryFileData& data = fake.Files.Add("GAME.DAT", bytes);
  if (writtenJustBefore) data.ModifiedNs = data.ChangedNs = fake.Files.ClockNs;
  if (answer != nullptr) fake.Con.Answers = {answer};
  ScanFile(fake.Run, "GAME.DAT");
  return {fake.Con.Output, std::accumulate(data.Reads.begin(), data.Reads.end(), std::int64_t{0},
                                           [](std::int64_t sum, const Transfer& read) {
                                             return sum + static_cast<std::int64_t>(read.Size);
                                           })};
}

std::size_t FindsIn(const std::string& output) { return CountOf(output, "Найден"); }

TEST(CraftedFindsScan, WalksLearnedBeforeAQuestionServeAfterItWhileTheFileStands) {
  struct Row {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    std::size_t Finds;
  };
  const Row rows[] = {
      {"MIDI headers inside the tracks of a chain", MidiChainOfHeaders(2000, true), 2000},
      {"VOC headers into one chain of blocks", VocHeadersIntoOneChain(300, 20000), 300},
      {"one-page Ogg streams chained", OggChainOfOnePageStreams(1500), 1500},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const auto size = static_cast<std::int64_t>(row.Bytes.size());
    // Read afresh after every question: each find walks its own chain again.
    const ScanOfFinds afresh = ScanEverySlot(row.Bytes, nullptr, true);
    EXPECT_EQ(FindsIn(afresh.Output), row.Finds);
    EXPECT_GT(afresh.BytesRead, 20 * size) << "the crafted file no longer costs a walk a find";
    // Written long before: every question leaves the window and its walks as they were.
    const ScanOfFinds kept = ScanEverySlot(row.Bytes, nullptr, false);
    EXPECT_EQ(kept.Output, afresh.Output);
    EXPECT_LE(kept.BytesRead, 4 * size);
    for (const char* answer : {"n", "s"}) {
      SCOPED_TRACE(answer);
      const ScanOfFinds answered = ScanEverySlot(row.Bytes, answer, false);
      EXPECT_EQ(FindsIn(answered.Output), row.Finds);
      EXPECT_LE(answered.BytesRead, 4 * size);
    }
  }
}

}  // namespace
}  // namespace zephran::testing
