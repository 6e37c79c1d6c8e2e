// The answers typed at the program's questions.
#pragma once

#include <optional>

#include "scan/file_scan.h"
#include "scan/run_state.h"

namespace zephran {

// Reads an answer line; its first byte, or nullopt for an empty line or the end of input. The
// window of the file under scan is in doubt afterwards.
std::optional<char> ReadAnswerLetter(RunState& run, FileScan& scan);

// True when the answer is the Latin letter, in upper or lower case.
bool AnswerIs(std::optional<char> answer, char upperCaseLetter);

}  // namespace zephran
