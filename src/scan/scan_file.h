#pragma once

#include <string>

#include "scan/run_state.h"

namespace zephran {

// Opens one listed file, heads it, checks it for an executable and searches it in scan passes,
// calling the slot's recogniser at every hit.
void ScanFile(RunState& run, const std::string& path);

}  // namespace zephran
