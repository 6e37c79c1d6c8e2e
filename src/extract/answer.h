// The answers typed at the program's questions.
#pragma once

#include <optional>

#include "scan/run_state.h"

namespace zephran {

// Reads an answer line; its first byte, or nullopt for an empty line or the end of input.
std::optional<char> ReadAnswerLetter(RunState& run);

}  // namespace zephran
