// What became of a hit, handed back to the scan loop, which alone moves the cursor.
#pragma once

#include <algorithm>
#include <cstdint>

namespace zephran {

struct HitOutcome {
  enum class Next {
    StepOn,   // the next pass begins Step bytes beyond the hit
    EndFile,  // a failure has been reported: the scan of the file ends
    EndRun,   // a failure has been reported: the run ends with ExitCode
  };
  Next Then = Next::StepOn;
  std::int64_t Step = 0;
  int ExitCode = 0;

  bool operator==(const HitOutcome&) const = default;
};

inline HitOutcome StepOn(std::int64_t step) {
  return {.Then = HitOutcome::Next::StepOn, .Step = step};
}
inline HitOutcome EndThisFile() { return {.Then = HitOutcome::Next::EndFile}; }
inline HitOutcome EndTheRun(int exitCode) {
  return {.Then = HitOutcome::Next::EndRun, .ExitCode = exitCode};
}

// Where the next pass of a file of `fileEnd` bytes begins after a hit at `hit` that stepped on
// or ended the file: never beyond the end.
constexpr std::int64_t CursorAfter(std::int64_t hit, const HitOutcome& outcome,
                                   std::int64_t fileEnd) {
  if (outcome.Then != HitOutcome::Next::StepOn) return fileEnd;
  return std::min(hit + outcome.Step, fileEnd);
}

}  // namespace zephran
