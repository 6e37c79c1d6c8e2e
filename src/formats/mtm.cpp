// Not written yet: drops every hit with its step.
#include "formats/recognisers.h"
#include "run/run_state.h"

namespace zephran {

void RecogniseMtm(RunState& run) { run.ScanCursor += 3; }

}  // namespace zephran
