#pragma once

#include "scan/file_scan.h"
#include "scan/run_state.h"

namespace zephran {

// Warns when the SourceFile is a DOS executable and names the packer whose entry code it
// recognises. Reads the file on its own; the ScanCursor is not touched.
void CheckExecutable(RunState& run, const FileScan& scan);

}  // namespace zephran
