// Not written yet: drops every hit with its step.
#include "formats/recognisers.h"
#include "run/run_state.h"

namespace zephran {

void RecogniseModMk(RunState& run) { run.ScanCursor += 4; }
void RecogniseModChn(RunState& run) { run.ScanCursor += 4; }
void RecogniseMod1xCh(RunState& run) { run.ScanCursor += 4; }
void RecogniseModTz(RunState& run) { run.ScanCursor += 4; }

}  // namespace zephran
