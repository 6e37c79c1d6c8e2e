#pragma once

#include <span>
#include <string>

#include "scan/run_state.h"

namespace zephran {

// The whole run: banner, usage, signature table, file list and the scan of every file.
// `arguments` excludes the program name. Returns the exit code.
int RunZephran(RunState& run, std::span<const std::string> arguments);

}  // namespace zephran
