// The save question with its run-wide answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "run/run_state.h"

namespace zephran {

// Reads an answer line; its first byte, or nullopt for an empty line or the end of input.
std::optional<char> ReadAnswerLetter(RunState& run);

// Asks whether to save a find (unless an earlier "A" or "S" answered for the rest of the run)
// and has CopyOut write it. True when this save created the output file. "S" moves the
// ScanCursor on by one.
bool OfferSave(RunState& run, std::int64_t start, std::int64_t size, std::string_view extension);

}  // namespace zephran
