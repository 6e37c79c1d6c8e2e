#include <signal.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "console/posix.h"

namespace zephran {

namespace {

constexpr std::size_t FlushThreshold = 1 << 16;
// Only the first byte of an answer counts; the rest of the line is echoed and dropped.
constexpr std::size_t MaxKeptAnswerBytes = 256;

// SGR sequences of the PC colours the program uses (PC order is not ANSI order).
std::string_view ColourSequence(PcColour colour) {
  switch (colour) {
    case PcColour::LightCyan:
      return "\x1b[96m";
    case PcColour::LightMagenta:
      return "\x1b[95m";
    case PcColour::Yellow:
      return "\x1b[93m";
  }
  return "";
}
constexpr std::string_view DefaultForeground = "\x1b[39m";

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // output is gone; nothing sensible is left to do with it
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Waits until standard input can be read. Ctrl-C is held back until the wait has begun, so a
// break that comes just before it (while the question is still being written) ends the wait
// at once instead of being seen only after the next line typed.
void WaitUntilReadable() {
  sigset_t breakSignal;
  sigset_t previous;
  sigemptyset(&breakSignal);
  sigaddset(&breakSignal, SIGINT);
  sigprocmask(SIG_BLOCK, &breakSignal, &previous);
  if (!BreakRequested()) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    pselect(STDIN_FILENO + 1, &readable, nullptr, nullptr, nullptr, &previous);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

PosixConsole::PosixConsole()
    : OutputIsTerminal_(isatty(STDOUT_FILENO) == 1), InputIsTerminal_(isatty(STDIN_FILENO) == 1) {}

PosixConsole::~PosixConsole() { Finish(); }

void PosixConsole::Write(std::string_view bytes) {
  HonourBreak();
  Pending_ += bytes;
  // A terminal shows each line once it is complete, so that the name a long copy writes is on
  // the screen while it runs, and a "^C" echoed meanwhile comes after it.
  const bool lineDone = OutputIsTerminal_ && bytes.find('\n') != std::string_view::npos;
  if (lineDone || Pending_.size() >= FlushThreshold) Flush();
}

void PosixConsole::SetColour(PcColour colour) {
  if (!ColoursShown()) return;
  ColourInUse_ = true;
  Write(ColourSequence(colour));
}

void PosixConsole::RestoreSavedAttribute() {
  if (ColoursShown()) Write(DefaultForeground);
}

void PosixConsole::UseScriptOutput(std::string breakText) {
  ScriptOutput_ = true;
  BreakText_ = std::move(breakText);
}

void PosixConsole::FlushProgress() {
  if (OutputIsTerminal_) Flush();
}

void PosixConsole::Flush() {
  WriteAll(STDOUT_FILENO, Pending_);
  Pending_.clear();
}

void PosixConsole::Finish() {
  if (ColourInUse_) Pending_ += DefaultForeground;
  ColourInUse_ = false;
  Flush();
}

void PosixConsole::HonourBreak() {
  if (!BreakRequested()) return;
  Finish();
  if (ScriptOutput_) {
    WriteAll(STDOUT_FILENO, BreakText_);
  } else {
    WriteAll(STDOUT_FILENO, BreakEchoedByTerminal() ? "\n" : "^C\n");
  }
  _exit(255);
}

bool PosixConsole::FillInput() {
  char block[4096];
  for (;;) {
    WaitUntilReadable();
    HonourBreak();
    const ssize_t got = read(STDIN_FILENO, block, sizeof block);
    HonourBreak();
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    Input_.assign(block, static_cast<std::size_t>(got));
    InputStart_ = 0;
    return true;
  }
}

// Takes the next stretch of the line being read: echoes it where input is not a terminal and
// keeps the start of the line. A "\r" at the end of the stretch is held back, since it is
// dropped when the line ends right after it.
void PosixConsole::TakeLineBytes(std::string_view bytes, AnswerLine& line) {
  if (bytes.empty()) return;
  line.Started = true;
  if (line.HeldCarriageReturn) {
    line.HeldCarriageReturn = false;
    KeepLineBytes("\r", line);
  }
  if (bytes.back() == '\r') {
    line.HeldCarriageReturn = true;
    bytes.remove_suffix(1);
  }
  KeepLineBytes(bytes, line);
}

void PosixConsole::KeepLineBytes(std::string_view bytes, AnswerLine& line) {
  if (AnswersEchoed()) Write(bytes);
  const std::size_t room = MaxKeptAnswerBytes - std::min(MaxKeptAnswerBytes, line.Kept.size());
  line.Kept.append(bytes.substr(0, room));
}

// Reads up to the next "\n" or the end of input without holding the whole line: only its
// start is kept, so a line of any length costs no more memory than a short one.
std::optional<std::string> PosixConsole::ReadLine() {
  Flush();
  AnswerLine line;
  while (!InputEnded_) {
    if (InputStart_ == Input_.size() && !FillInput()) {
      InputEnded_ = true;
      break;
    }
    const std::string_view pending = std::string_view(Input_).substr(InputStart_);
    const std::size_t end = pending.find('\n');
    TakeLineBytes(pending.substr(0, end), line);
    if (end != std::string_view::npos) {
      InputStart_ += end + 1;
      line.Started = true;
      break;
    }
    InputStart_ = Input_.size();
  }
  if (AnswersEchoed()) Write("\n");
  if (!line.Started) return std::nullopt;  // end of input: no line at all
  return line.Kept;
}

}  // namespace zephran
