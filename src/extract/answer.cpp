/*
 * Reads a one-letter reply from the console and compares it in either case; a missing reply
 * matches no letter.
 */
#include "extract/answer.h"

#include <string>

namespace zephran {

std::optional<char> ReadAnswerLetter(RunState& run, FileScan& scan) {
  const std::optional<std::string> line = run.Con.ReadLine();
  scan.Window.MayHaveChanged();  // another program may have written to the file meanwhile
  if (!line || line->empty()) return std::nullopt;
  return (*line)[0];
}

bool AnswerIs(std::optional<char> answer, char upperCaseLetter) {
  if (!answer) return false;
  // Holds for 'A' to 'Z' only: 'Y' is 89, and 89 - 65 + 97 = 121 is 'y'.
  const char lowerCaseLetter = static_cast<char>(upperCaseLetter - 'A' + 'a');
  return *answer == upperCaseLetter || *answer == lowerCaseLetter;
}

}  // namespace zephran
