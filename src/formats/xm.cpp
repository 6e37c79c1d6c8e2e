// Not written yet: drops every hit with its step.
#include "formats/recognisers.h"
#include "run/run_state.h"

namespace zephran {

void RecogniseXm(RunState& run) { run.ScanCursor += 17; }

}  // namespace zephran
