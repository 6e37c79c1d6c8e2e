#pragma once

#include <optional>
#include <string>

#include "scan/run_state.h"

namespace zephran {

// Opens one listed file, heads it, checks it for an executable and searches it in scan passes,
// calling the run's HitRunner at every hit. Returns the exit code when a hit ended the run.
std::optional<int> ScanFile(RunState& run, const std::string& path);

}  // namespace zephran
