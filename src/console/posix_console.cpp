#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/colour_sequences.h"
#include "console/posix.h"

namespace zephran {

namespace {

constexpr std::size_t FlushThreshold = 1 << 16;
// How long the last output may wait for room once a signal has come: output that nobody reads
// (a full pipe, a pager on its first screen) must not hold the end of the run.
constexpr std::chrono::milliseconds LastOutputWait{200};

// A regular file, or a device that is no terminal (/dev/null): writes there never wait for a
// reader.
bool NeverWaits(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  return S_ISREG(status.st_mode) || (S_ISCHR(status.st_mode) && isatty(fd) != 1);
}

// Waits until standard input can be read, or standard output can take bytes. The signals that
// end the run are held back until the wait has begun, so one that comes just before it (while
// a question is still being written) ends the wait at once instead of being seen only after
// the next line typed, or never, by output nobody reads.
void WaitUntilReady(int fd, short events) {
  sigset_t ending;
  sigset_t previous;
  sigemptyset(&ending);
  AddEndingSignals(ending);
  sigprocmask(SIG_BLOCK, &ending, &previous);
  if (EndingSignal() == 0) {
    pollfd ready{fd, events, 0};
    ppoll(&ready, 1, nullptr, &previous);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// The conventions terminals and tools share: NO_COLOR set to anything but the empty text, or
// TERM "dumb", asks for output without colours.
bool ColoursWanted() {
  const char* noColour = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  const bool refused = noColour != nullptr && noColour[0] != '\0';
  return !refused && !(term != nullptr && std::string_view(term) == "dumb");
}

}  // namespace

PosixConsole::PosixConsole()
    : OutputIsTerminal_(isatty(STDOUT_FILENO) == 1),
      ColoursWanted_(ColoursWanted()),
      OutputNeverWaits_(NeverWaits(STDOUT_FILENO)),
      InputIsTerminal_(isatty(STDIN_FILENO) == 1) {}

PosixConsole::~PosixConsole() { Finish(); }

void PosixConsole::Write(std::string_view bytes) {
  HonourSignals();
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

void PosixConsole::UseScriptOutput(ScriptEndLine endLine) {
  ScriptOutput_ = true;
  EndLine_ = std::move(endLine);
}

void PosixConsole::WriteDiagnostic(std::string_view line) {
  // Standard output first, so that on a shared terminal the line comes where it belongs.
  Flush();
  if (OutputFailed_) return;  // its failure is the one line standard error gets
  while (!line.empty()) {
    const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nobody can be told that standard error failed
    line.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PosixConsole::FlushProgress() {
  if (OutputIsTerminal_) Flush();
}

void PosixConsole::Finish() {
  if (ColourInUse_) Pending_ += DefaultForeground;
  ColourInUse_ = false;
  Flush();
}

// Writes out what is buffered. A signal that ends the run ends it here, also while the output
// waits for room, with what is not yet written still buffered.
void PosixConsole::Flush() {
  while (!Pending_.empty() && !OutputGone_) {
    HonourSignals();
    // A pipe or a terminal takes a piece of PIPE_BUF bytes without waiting once it has room,
    // so the wait for room is the one place output waits, and a signal ends it.
    std::size_t piece = Pending_.size();
    if (!OutputNeverWaits_) {
      WaitUntilReady(STDOUT_FILENO, POLLOUT);
      HonourSignals();
      piece = std::min<std::size_t>(piece, PIPE_BUF);
    }
    const ssize_t written = write(STDOUT_FILENO, Pending_.data(), piece);
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A closed pipe ends the run by SIGPIPE; where that is ignored, the output is gone.
    if (written < 0 && errno == EPIPE) OutputGone_ = true;
    if (written < 0 && errno != EPIPE) FailOutput(errno);
    if (written > 0) Pending_.erase(0, static_cast<std::size_t>(written));
  }
  Pending_.clear();
}

bool PosixConsole::WriteOutUntil(std::string_view bytes,
                                 std::chrono::steady_clock::time_point deadline) {
  while (!bytes.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{STDOUT_FILENO, POLLOUT, 0};
    if (!OutputNeverWaits_ && poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    const std::size_t piece =
        OutputNeverWaits_ ? bytes.size() : std::min<std::size_t>(bytes.size(), PIPE_BUF);
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), piece);
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void PosixConsole::FailOutput(int error) {
  const std::string message =
      std::string("Ошибка записи на стандартный вывод: ") + std::strerror(error) + "\n";
  (void)!write(STDERR_FILENO, message.data(), message.size());
  OutputGone_ = true;
  OutputFailed_ = true;
}

void PosixConsole::HonourSignals() {
  if (EndingSignal() != 0) EndRunOnSignal();
}

void PosixConsole::EndRunOnSignal() {
  const int signal = EndingSignal();
  std::string last = std::move(Pending_);
  if (ColourInUse_) last += DefaultForeground;
  if (ScriptOutput_) {
    if (EndLine_) last += EndLine_(SignalExitCode(signal));
  } else if (signal == SIGINT) {
    last += BreakEchoedByTerminal() ? "\n" : "^C\n";
  }
  if (!OutputGone_) {
    (void)WriteOutUntil(last, std::chrono::steady_clock::now() + LastOutputWait);
  }
  EndProcessBySignal(signal);
}

bool PosixConsole::FillInput(std::string& into) {
  char block[4096];
  for (;;) {
    WaitUntilReady(STDIN_FILENO, POLLIN);
    HonourSignals();
    const ssize_t got = read(STDIN_FILENO, block, sizeof block);
    HonourSignals();
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into.assign(block, static_cast<std::size_t>(got));
    return true;
  }
}

std::optional<std::string> PosixConsole::ReadLine() {
  Flush();
  if (OutputFailed_) return std::nullopt;  // nobody saw the question
  AnswerInput::Echo echo;
  if (AnswersEchoed()) echo = [this](std::string_view bytes) { Write(bytes); };
  return Answers_.ReadLine([this](std::string& into) { return FillInput(into); }, echo);
}

}  // namespace zephran
