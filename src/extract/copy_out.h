#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "scan/run_state.h"

namespace zephran {

// Copies size bytes from start of the SourceFile into a new file of that name, asking before
// it replaces a name that exists. Returns the name when it created the file, whether or not
// the copy then completed; nullopt when the user declined to overwrite. Ends the run with exit
// code 1 (throws EndOfRun) when the file cannot be created.
std::optional<std::string> CopyOut(RunState& run, std::int64_t start, std::int64_t size,
                                   const std::string& name);

}  // namespace zephran
