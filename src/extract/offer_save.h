// The save question with its run-wide answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scan/run_state.h"

namespace zephran {

// Asks whether to save a find (unless an earlier "A" or "S" answered for the rest of the run)
// and has CopyOut write it. Returns the name of the output file when this save created it;
// nullopt when nothing was saved or the user declined to overwrite. "S" moves the ScanCursor
// on by one.
std::optional<std::string> OfferSave(RunState& run, std::int64_t start, std::int64_t size,
                                     std::string_view extension);

}  // namespace zephran
