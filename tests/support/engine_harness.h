// Runs one scenario through the fast scan and through the plain chunked scan, with test
// recognisers of any behaviour bound into the table beside the real ones, and records all that
// either leaves behind: the console bytes, every recogniser call with the cursor it got and
// left and the bytes it read, every file, the run-wide save state and the exit code.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "extract/answer.h"
#include "extract/offer_save.h"
#include "run/signature_table.h"
#include "scan/block_io.h"
#include "scan/run_state.h"
#include "scan/scan_file.h"
#include "scan/scan_window.h"
#include "support/byte_builder.h"
#include "support/fakes.h"
#include "support/planted.h"
#include "support/reference_scan.h"

namespace zephran::testing {

enum class Engine { Reference, Fast };

// When the in-memory files make the fast scan's reads ahead: at once when they are started,
// or as late as a reader on the side could, when they are finished.
enum class ReadAheadTiming { WhenStarted, WhenFinished };

// One recogniser call as the recogniser saw it.
struct Call {
  int Slot;  // numbered from 1
  std::int64_t CursorIn;
  std::int64_t Snapshot;
  HitOutcome Result{};
  std::string Reads;  // what each ReadQuiet of a test recogniser returned
  bool operator==(const Call&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Call& call) {
  return out << "slot " << call.Slot << " at " << call.CursorIn << " of " << call.Snapshot << " -> "
             << static_cast<int>(call.Result.Then) << "/" << call.Result.Step << " [" << call.Reads
             << "]";
}

struct Harness;
// What a test recogniser does at a hit, and what became of it.
using Behaviour = std::function<HitOutcome(RunState&, FileScan&, Harness&)>;

// The per-run state the test recognisers reach.
struct Harness {
  std::array<Behaviour, SignatureSlotCount> Behaviours;
  std::vector<Call> Calls;
  MemoryFileSystem* Files = nullptr;
  std::string ScannedPath;
  std::set<std::int64_t> JumpedBackFrom;
  std::set<int> SlotsActed;

  MemoryFileData& Source() {
    for (auto& entry : Files->Entries) {
      if (entry.first == ScannedPath) return *entry.second;
    }
    throw std::logic_error("no file under scan");
  }

  // ReadQuiet, with what it returned written into the call's record.
  bool Read(FileScan& scan, std::int64_t position, std::span<std::uint8_t> into) {
    const bool shortRead = ReadQuiet(scan, position, into);
    std::string& reads = Calls.back().Reads;
    reads += std::to_string(position) + ":";
    if (shortRead) {
      reads += "short ";
      return true;
    }
    // The bytes themselves while few, a hash of them beyond.
    std::uint64_t hash = 14695981039346656037u;
    for (std::size_t i = 0; i < into.size(); ++i) {
      if (i < 16) reads += std::to_string(into[i]) + ",";
      hash = (hash ^ into[i]) * 1099511628211u;
    }
    reads += (into.size() > 16 ? "#" + std::to_string(hash) : std::string()) + " ";
    return false;
  }
};

inline Harness* CurrentHarness = nullptr;

inline HitOutcome TracedRecogniser(RunState& run, FileScan& scan, std::size_t index) {
  Harness& harness = *CurrentHarness;
  harness.Calls.push_back({static_cast<int>(index) + 1, scan.ScanCursor, scan.FileSizeSnapshot});
  const std::size_t call = harness.Calls.size() - 1;
  harness.Calls[call].Result = harness.Behaviours[index](run, scan, harness);
  return harness.Calls[call].Result;
}

// Every hit of the run goes to the behaviour of its slot, traced.
inline void BindTraced(RunState& run) { run.RunHit = &TracedRecogniser; }

// ---- Behaviours ----

// The recogniser the program binds to the slot (numbered from 1).
inline Behaviour Real(int slot) {
  return [slot](RunState& run, FileScan& scan, Harness&) {
    return RunSlotRow(run, scan, static_cast<std::size_t>(slot - 1));
  };
}

// Drops every hit with a fixed step.
inline Behaviour Step(std::int64_t step) {
  return [step](RunState&, FileScan&, Harness&) { return StepOn(step); };
}

// What a hit whose find was offered comes to, as the program's glue makes it: the file or the
// run ends after a failure, and the step is one byte longer after "S".
inline HitOutcome Offered(const Offer& offer, std::int64_t step) {
  if (offer.Copy.Uncreatable) return EndTheRun(1);
  if (offer.Copy.Bytes == TransferResult::Failed) return EndThisFile();
  return StepOn(AnswerIs(offer.Answer, 'S') ? step + 1 : step);
}

// Reads `length` bytes `offset` bytes from the hit. A short read drops the hit; otherwise an
// even first byte makes a find of 1 + 300 * (last byte) bytes from the hit (which may run past
// the end), offered under `extension`; after the offer the bytes are read again.
inline Behaviour Probe(std::int64_t offset, std::size_t length, std::int64_t step,
                       std::string extension = ".tst") {
  return [=](RunState& run, FileScan& scan, Harness& harness) {
    const std::int64_t hit = scan.ScanCursor;
    std::vector<std::uint8_t> bytes(length);
    if (harness.Read(scan, hit + offset, bytes)) return StepOn(step);
    if (bytes.front() % 2 != 0) return StepOn(step);
    const std::int64_t size = 1 + 300 * std::int64_t{bytes.back()};
    run.Con.Write("\nНайдено " + std::to_string(size) + "\n");
    const Offer offer = OfferSave(run, scan, hit, size, extension);
    if (offer.Copy.Uncreatable) return EndTheRun(1);
    (void)harness.Read(scan, hit + offset, bytes);
    return Offered(offer, step);
  };
}

// Cuts the file under scan to `hit + relative` bytes (or lengthens it with zero bytes), as
// another program might while the recogniser runs, and steps on.
inline Behaviour ResizeSource(std::int64_t relative, std::int64_t step) {
  return [=](RunState&, FileScan& scan, Harness& harness) {
    const std::int64_t size = std::max<std::int64_t>(0, scan.ScanCursor + relative);
    harness.Source().Bytes.resize(static_cast<std::size_t>(size));
    return StepOn(step);
  };
}

// Appends bytes to the file under scan, and steps on.
inline Behaviour AppendToSource(std::vector<std::uint8_t> tail, std::int64_t step) {
  return [=](RunState&, FileScan&, Harness& harness) {
    std::vector<std::uint8_t>& bytes = harness.Source().Bytes;
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return StepOn(step);
  };
}

// The first hit at each position sends the cursor `distance` bytes back; later ones step by 4.
inline Behaviour JumpBackOnce(std::int64_t distance) {
  return [distance](RunState&, FileScan& scan, Harness& harness) {
    if (!harness.JumpedBackFrom.insert(scan.ScanCursor).second) return StepOn(4);
    return StepOn(std::max<std::int64_t>(0, scan.ScanCursor - distance) - scan.ScanCursor);
  };
}

// Writes `text` into the file under scan `offset` bytes from the hit, as another program might
// (the size stays), then offers 10 bytes from the hit, and steps on by 4.
inline Behaviour RewriteThenOffer(std::int64_t offset, std::string text) {
  return [=](RunState& run, FileScan& scan, Harness& harness) {
    std::vector<std::uint8_t>& bytes = harness.Source().Bytes;
    const std::int64_t at = scan.ScanCursor + offset;
    if (at >= 0 &&
        at + static_cast<std::int64_t>(text.size()) <= static_cast<std::int64_t>(bytes.size())) {
      std::copy(text.begin(), text.end(), bytes.begin() + at);
    }
    return Offered(OfferSave(run, scan, scan.ScanCursor, 10, ".tst"), 4);
  };
}

// `first` at the slot's first call of the run; a step of 4 at later ones.
inline Behaviour FirstTimeOnly(Behaviour first) {
  return [first](RunState& run, FileScan& scan, Harness& harness) {
    if (harness.SlotsActed.insert(harness.Calls.back().Slot).second)
      return first(run, scan, harness);
    return StepOn(4);
  };
}

// ---- Scenarios ----

struct ScenarioFile {
  std::string Name;
  std::vector<std::uint8_t> Bytes;
  std::optional<std::int64_t> FailReadsFrom;
  // The file takes this size just before the first read after the executable check's probe
  // (the file must be at least 32 bytes and not start with "MZ").
  std::optional<std::size_t> ResizeAtFirstScanRead;
  // The file takes the size just before its read of that number; read 1 is the executable
  // check's probe, read 3 the chunked scan's second chunk and the fast scan's first read ahead.
  struct ResizeAtRead {
    int Read;
    std::size_t Size;
  };
  std::optional<ResizeAtRead> ResizeBeforeRead;
  // Another program rewrites the file with these bytes while this question (numbered from 1)
  // waits for its answer.
  std::optional<std::pair<int, std::vector<std::uint8_t>>> RewrittenAtQuestion;
  // Written within the timestamp granularity of the scan, so that a rewrite while a question
  // waits leaves its size and times as they were; otherwise written long before the run.
  bool WrittenJustBeforeTheRun = false;
};

struct Scenario {
  std::string Name;
  std::vector<ScenarioFile> Files;
  std::vector<std::string> Paths;  // scanned in this order; empty: every file, in order
  std::map<int, Behaviour> Slots;  // by slot number; the rest keep their real recognisers
  std::vector<int> Disabled;       // slot numbers whose signature is cleared
  std::vector<std::string> Answers;
  std::optional<std::int64_t> OutputsFailWritesFrom;
  bool FailCreate = false;
};

struct WindowShape {
  const char* Name;
  std::size_t Capacity;
  std::size_t KeepBehind;
};

inline constexpr WindowShape DefaultWindow = {"default window", ScanWindowSize,
                                              ScanWindowKeepBehind};
// The least the window takes (twice a chunk with its look-ahead and what it keeps), so that
// files of a few hundred kilobytes cross many window ends.
inline constexpr WindowShape SmallWindow = {"smallest window", 0, 64};

struct Outcome {
  std::string Output;
  std::vector<Call> Calls;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Files;
  std::uint16_t OutputCounter = 0;
  bool SaveAll = false;
  bool SkipAll = false;
  std::optional<int> ExitCode;
};

inline Outcome RunScenario(const Scenario& scenario, Engine engine, const WindowShape& window,
                           ReadAheadTiming timing = ReadAheadTiming::WhenStarted) {
  FakeRun fake;
  fake.Run.Window = ScanWindow(window.Capacity, window.KeepBehind);
  for (int slot : scenario.Disabled) fake.Run.Table[slot - 1].Signature.clear();
  Harness harness;
  harness.Files = &fake.Files;
  for (std::size_t index = 0; index < SignatureSlotCount; ++index) {
    const int slot = static_cast<int>(index) + 1;
    const auto chosen = scenario.Slots.find(slot);
    harness.Behaviours[index] = chosen != scenario.Slots.end() ? chosen->second : Real(slot);
  }
  BindTraced(fake.Run);
  for (const ScenarioFile& file : scenario.Files) {
    MemoryFileData& data = fake.Files.Add(file.Name, file.Bytes);
    data.FailReadsFrom = file.FailReadsFrom;
    data.ReadAheadWhenFinished = timing == ReadAheadTiming::WhenFinished;
    if (file.WrittenJustBeforeTheRun) {
      const std::int64_t granularity = fake.Files.TimeGranularityNs;
      data.ModifiedNs = data.ChangedNs = fake.Files.ClockNs / granularity * granularity;
    }
    std::optional<ScenarioFile::ResizeAtRead> resize = file.ResizeBeforeRead;
    if (file.ResizeAtFirstScanRead) resize = {2, *file.ResizeAtFirstScanRead};
    if (resize) {
      data.BeforeRead = [resize = *resize](MemoryFileData& bytes) {
        if (bytes.ReadCount == resize.Read) bytes.Bytes.resize(resize.Size);
      };
    }
  }
  fake.Con.WhileAsking = [&](int question) {
    for (const ScenarioFile& file : scenario.Files) {
      if (!file.RewrittenAtQuestion || file.RewrittenAtQuestion->first != question) continue;
      for (auto& [name, data] : fake.Files.Entries) {
        if (name == file.Name) data->Bytes = file.RewrittenAtQuestion->second;
      }
    }
  };
  fake.Files.CreatedFilesFailWritesFrom = scenario.OutputsFailWritesFrom;
  fake.Files.FailCreate = scenario.FailCreate;
  fake.Con.Answers = {scenario.Answers.begin(), scenario.Answers.end()};

  std::vector<std::string> paths = scenario.Paths;
  if (paths.empty()) {
    for (const ScenarioFile& file : scenario.Files) paths.push_back(file.Name);
  }
  Outcome outcome;
  CurrentHarness = &harness;
  for (const std::string& path : paths) {
    harness.ScannedPath = path;
    outcome.ExitCode =
        engine == Engine::Fast ? ScanFile(fake.Run, path) : reference::ScanFile(fake.Run, path);
    if (outcome.ExitCode) break;
  }
  CurrentHarness = nullptr;
  outcome.Output = fake.Con.Output;
  outcome.Calls = harness.Calls;
  for (const auto& [name, data] : fake.Files.Entries) outcome.Files.emplace_back(name, data->Bytes);
  outcome.OutputCounter = fake.Run.OutputCounter;
  outcome.SaveAll = fake.Run.SaveAllFlag;
  outcome.SkipAll = fake.Run.SkipAllFlag;
  return outcome;
}

// Runs the scenario through both scans, the fast one with its reads ahead made early and
// late, and expects the same of them; returns the reference's outcome for further checks.
inline Outcome ExpectSameAsReference(const Scenario& scenario, const WindowShape& window) {
  SCOPED_TRACE(window.Name);
  const Outcome expected = RunScenario(scenario, Engine::Reference, window);
  for (ReadAheadTiming timing : {ReadAheadTiming::WhenStarted, ReadAheadTiming::WhenFinished}) {
    SCOPED_TRACE(timing == ReadAheadTiming::WhenStarted ? "reads ahead made when started"
                                                        : "reads ahead made when finished");
    const Outcome actual = RunScenario(scenario, Engine::Fast, window, timing);
    EXPECT_EQ(actual.Output, expected.Output);
    EXPECT_EQ(actual.Calls, expected.Calls);
    EXPECT_EQ(actual.Files.size(), expected.Files.size());
    for (std::size_t i = 0; i < std::min(actual.Files.size(), expected.Files.size()); ++i) {
      EXPECT_EQ(actual.Files[i].first, expected.Files[i].first);
      EXPECT_TRUE(actual.Files[i].second == expected.Files[i].second)
          << "the bytes of " << expected.Files[i].first << " differ";
    }
    EXPECT_EQ(actual.OutputCounter, expected.OutputCounter);
    EXPECT_EQ(actual.SaveAll, expected.SaveAll);
    EXPECT_EQ(actual.SkipAll, expected.SkipAll);
    EXPECT_EQ(actual.ExitCode, expected.ExitCode);
  }
  return expected;
}

inline std::string Signature(int slot) {
  return std::string(DefaultSignatures[static_cast<std::size_t>(slot - 1)]);
}

}  // namespace zephran::testing
