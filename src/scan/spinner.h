#pragma once

#include "scan/file_scan.h"
#include "scan/run_state.h"

namespace zephran {

// Draws the next step of the one-character progress spinner over the previous one.
void Spinner(RunState& run, FileScan& scan);

}  // namespace zephran
