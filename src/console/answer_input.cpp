#include "console/answer_input.h"

#include <algorithm>

namespace zephran {

namespace {

// Only the first byte of an answer counts; the rest of the line is echoed and dropped.
constexpr std::size_t MaxKeptAnswerBytes = 256;

}  // namespace

std::optional<std::string> AnswerInput::ReadLine(const Fill& fill, const Echo& echo) {
  Line line;
  while (!Ended_) {
    if (Start_ == Bytes_.size()) {
      if (!fill(Bytes_)) {
        Bytes_.clear();
        Start_ = 0;
        Ended_ = true;
        break;
      }
      Start_ = 0;
    }
    const std::string_view pending = std::string_view(Bytes_).substr(Start_);
    const std::size_t end = pending.find('\n');
    Take(pending.substr(0, end), line, echo);
    if (end != std::string_view::npos) {
      Start_ += end + 1;
      line.Started = true;
      break;
    }
    Start_ = Bytes_.size();
  }
  if (echo) echo("\n");
  if (!line.Started) return std::nullopt;  // end of input: no line at all
  return line.Kept;
}

// Takes the next stretch of the line being read: shows it and keeps the start of the line. A
// "\r" at the end of the stretch is held back, since it is dropped when the line ends after it.
void AnswerInput::Take(std::string_view bytes, Line& line, const Echo& echo) const {
  if (bytes.empty()) return;
  line.Started = true;
  if (line.HeldCarriageReturn) {
    line.HeldCarriageReturn = false;
    Keep("\r", line, echo);
  }
  if (bytes.back() == '\r') {
    line.HeldCarriageReturn = true;
    bytes.remove_suffix(1);
  }
  Keep(bytes, line, echo);
}

void AnswerInput::Keep(std::string_view bytes, Line& line, const Echo& echo) const {
  if (echo) echo(bytes);
  const std::size_t room = MaxKeptAnswerBytes - std::min(MaxKeptAnswerBytes, line.Kept.size());
  line.Kept.append(bytes.substr(0, room));
}

}  // namespace zephran
