#pragma once

#include "scan/run_state.h"

namespace zephran {

// Warns when the SourceFile is a DOS executable and names the packer whose entry code it
// recognises. Reads the file on its own; the ScanCursor is not touched.
void CheckExecutable(RunState& run);

}  // namespace zephran
