#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "console/posix.h"

namespace zephran {

namespace {

constexpr std::size_t FlushThreshold = 1 << 16;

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

// The terminal shows "^C" itself when it echoes control characters of a keyboard break.
bool TerminalEchoesBreak() {
  termios settings{};
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &settings) != 0) return false;
  return (settings.c_lflag & ECHO) && (settings.c_lflag & ECHOCTL) && (settings.c_lflag & ISIG);
}

}  // namespace

PosixConsole::PosixConsole()
    : OutputIsTerminal_(isatty(STDOUT_FILENO) == 1), InputIsTerminal_(isatty(STDIN_FILENO) == 1) {}

PosixConsole::~PosixConsole() { Finish(); }

void PosixConsole::Write(std::string_view bytes) {
  HonourBreak();
  Pending_ += bytes;
  if (Pending_.size() >= FlushThreshold) Flush();
}

void PosixConsole::SetColour(PcColour colour) {
  if (!OutputIsTerminal_) return;
  ColourInUse_ = true;
  Write(ColourSequence(colour));
}

void PosixConsole::RestoreSavedAttribute() {
  if (OutputIsTerminal_) Write(DefaultForeground);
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
  WriteAll(STDOUT_FILENO, TerminalEchoesBreak() ? "\n" : "^C\n");
  _exit(255);
}

bool PosixConsole::FillInput() {
  char block[4096];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, block, sizeof block);
    HonourBreak();
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    Input_.append(block, static_cast<std::size_t>(got));
    return true;
  }
}

std::optional<std::string> PosixConsole::ReadLine() {
  Flush();
  std::optional<std::string> line;
  if (!InputEnded_) {
    std::size_t end;
    while ((end = Input_.find('\n', InputStart_)) == std::string::npos) {
      if (!FillInput()) break;
    }
    if (end != std::string::npos) {
      line = Input_.substr(InputStart_, end - InputStart_);
      InputStart_ = end + 1;
    } else {
      InputEnded_ = true;
      // A last line without a line end still counts as a line.
      if (InputStart_ < Input_.size()) line = Input_.substr(InputStart_);
      InputStart_ = Input_.size();
    }
    if (InputStart_ == Input_.size()) {
      Input_.clear();
      InputStart_ = 0;
    }
  }
  if (line && !line->empty() && line->back() == '\r') line->pop_back();
  if (!InputIsTerminal_) {
    Write(line.value_or(""));
    Write("\n");
  }
  return line;
}

}  // namespace zephran
