/*
 * Keeps a find unread unless the run is strict, then only if no rule breaks.
 */
#include "formats/strict.h"

#include "run/run_state.h"

namespace zephran {

bool KeptByStrictRun(RunState& run, StrictCheck check, std::int64_t start, std::int64_t size) {
  return !run.Strict || !check(QuietReaderFrom(run, start), size);
}

}  // namespace zephran
