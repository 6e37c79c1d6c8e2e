// Runs one kind's recogniser at a hit as the scan does: through the glue, with its row.
#pragma once

#include "formats/kind.h"
#include "scan/file_scan.h"
#include "scan/run_state.h"

namespace zephran::testing {

// The row of the first slot the recogniser serves; the recogniser must have one.
const KindRow& RowOf(KindRecogniser recognise);

// Runs the recogniser at a hit under the ScanCursor, with the row of the first slot it serves:
// reads, report, save question and outcome, exactly as a hit in the scan, and moves the
// cursor on as the scan loop does after a hit that does not end the run.
HitOutcome RunRecogniser(RunState& run, FileScan& scan, KindRecogniser recognise);

}  // namespace zephran::testing
