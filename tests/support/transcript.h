// A whole run of the program written down as a file: the input it scans, the command line, the
// answers typed, and what it must leave behind — standard output byte for byte, the exit code
// and the names in its directory.
//
//   # comment
//   input: trackers          the scene that builds the input files and the expected copies
//   run: *.dat /s3m          the arguments, split at blanks
//   answers: y y y           the lines typed, one a word (no answers: /dev/null)
//   exit: 0
//   files: GAME.DAT mus_0.stm
//   output:
//   ZEPHRAN 5.0 beta 2|      every line after "output:" ends with "|", which is not output:
//   GAME.DAT  |              trailing blanks stay visible; "\b", "\a" and "\\" are escapes
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zephran::testing {

struct Transcript {
  std::string Input;
  std::vector<std::string> Arguments;
  std::string Answers;  // the lines typed, each ending in a line feed
  int ExitCode = -1;
  std::vector<std::string> Files;  // sorted
  std::string Output;
};

// Reads a transcript; throws std::runtime_error, naming the line, where the file is malformed.
Transcript ReadTranscript(const std::filesystem::path& path);

// The transcript files in a directory, sorted by name.
std::vector<std::filesystem::path> TranscriptFiles(const std::filesystem::path& directory);

}  // namespace zephran::testing
