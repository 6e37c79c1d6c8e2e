// The shell examples of the project's documents, taken from the documents themselves and run
// by bash with the built program first on PATH, so that a document cannot drift from the
// program.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/e2e.h"

namespace zephran::testing {

// The lines of the first fenced code block of `document` (a path below the source tree) that
// holds `needle`; empty when there is none.
std::string CodeBlockContaining(const std::string& document, std::string_view needle);

struct ShellRun {
  int ExitCode = -1;
  std::string Output;  // standard output, and standard error after it
};

// Runs `lines` as a bash script in `dir`, with no standard input.
ShellRun RunShell(const TempDir& dir, const std::string& lines);

}  // namespace zephran::testing
