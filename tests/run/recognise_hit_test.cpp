/*
 * Runs RecogniseHit on one hit at offset 0 with faked answers, read errors and a refused output
 * file, and compares the HitOutcome it returns. The rows show what lets the scan go on, what ends
 * the file and what ends the run. The cursor must still be 0 afterwards, because the step is
 * handed back in the outcome for the caller to apply.
 */
#include "run/recognise_hit.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "formats/kind_table.h"
#include "support/fakes.h"
#include "support/wav_fixture.h"

namespace zephran {

// How an outcome shows in a failure message.
void PrintTo(const HitOutcome& outcome, std::ostream* out) {
  // Indexed by the number of outcome.Then, so the texts must stay in the order of that enum's
  // values.
  static const char* const Names[] = {"step on", "end this file", "end the run"};
  *out << Names[static_cast<int>(outcome.Then)] << " " << outcome.Step << " " << outcome.ExitCode;
}

}  // namespace zephran

namespace zephran::testing {
namespace {

// Index 13 is slot 14, the one that searches for RIFF.
const KindRow& Wave = KindTable[13];

TEST(RecogniseHit, SaysWhatBecameOfTheHit) {
  struct Row {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    std::vector<std::string> Answers;
    std::optional<std::int64_t> FailReadsFrom;
    bool FailCreate;
    HitOutcome Expected;
  };
  const std::vector<std::uint8_t> wave = BuildWave(40);
  // Cut after six bytes, in the middle of the four-byte RIFF length field, so the signature
  // matches but there is no wave to offer.
  const std::vector<std::uint8_t> noWave = {'R', 'I', 'F', 'F', 0, 0};
  const Row rows[] = {
      {"declined: the row's step", wave, {"n"}, std::nullopt, false, StepOn(Wave.Step)},
      {"saved: the row's step", wave, {"y"}, std::nullopt, false, StepOn(Wave.Step)},
      {"\"S\": one byte more", wave, {"s"}, std::nullopt, false, StepOn(Wave.Step + 1)},
      {"no find: the row's step", noWave, {}, std::nullopt, false, StepOn(Wave.Step)},
      {"a read of the copy fails: the file ends", wave, {"y"}, 30, false, EndThisFile()},
      {"the copy cannot be created: the run ends with 1",
       wave,
       {"y"},
       std::nullopt,
       true,
       EndTheRun(1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    FakeRun fake;
    fake.Open(row.Bytes, 0);
    fake.Files.Entries.back().second->FailReadsFrom = row.FailReadsFrom;
    fake.Files.FailCreate = row.FailCreate;
    fake.Con.Answers = {row.Answers.begin(), row.Answers.end()};
    EXPECT_EQ(RecogniseHit(fake.Run, fake.Scan, Wave), row.Expected);
    EXPECT_EQ(fake.Scan.ScanCursor, 0) << "only the scan moves the cursor";
  }
}

}  // namespace
}  // namespace zephran::testing
