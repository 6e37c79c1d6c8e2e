#include "extract/answer.h"

#include <string>

namespace zephran {

std::optional<char> ReadAnswerLetter(RunState& run) {
  const std::optional<std::string> line = run.Con.ReadLine();
  if (!line || line->empty()) return std::nullopt;
  return (*line)[0];
}

}  // namespace zephran
