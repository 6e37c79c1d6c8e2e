// Not written yet: drops every hit with its step.
#include "formats/recognisers.h"
#include "run/run_state.h"

namespace zephran {

void RecogniseStm(RunState& run) { run.ScanCursor += 1; }

}  // namespace zephran
