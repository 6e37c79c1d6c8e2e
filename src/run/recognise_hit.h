// The one routine that runs a kind's recogniser at a hit.
#pragma once

#include "formats/kind.h"
#include "scan/file_scan.h"
#include "scan/run_state.h"

namespace zephran {

// Runs the row's recogniser at the hit under the scan's ScanCursor: reads through ReadQuiet,
// reports a find, offers it for saving, patches the saved copy when the row asks for it, and says
// how far the cursor steps on, or which failure ends the file or the run.
HitOutcome RecogniseHit(RunState& run, FileScan& scan, const KindRow& row);

}  // namespace zephran
