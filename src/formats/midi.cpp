// Not written yet: drops every hit with its step.
#include "formats/recognisers.h"
#include "run/run_state.h"

namespace zephran {

void RecogniseMidi(RunState& run) { run.ScanCursor += 4; }

}  // namespace zephran
