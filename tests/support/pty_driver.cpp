/*
 * Runs the program under test as a child on an 80 by 24 pseudo-terminal, optionally with pipes for
 * its standard input or output. Pump() is the one place that reads the child's output, into a
 * screen buffer and a pipe buffer, and the wait methods call it until their text turns up or time
 * runs out. Cursors remember how far those buffers have been matched. Reap() collects the exit
 * code once and keeps it; the destructor kills a child that has not been collected.
 */
#include "support/pty_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace zephran::testing {

namespace {

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  // Marks the descriptor as gone, so closing twice does nothing and Pump() leaves it out.
  fd = -1;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // May take just part of the bytes, so the loop goes on with the rest; an interrupted call is
    // repeated.
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) throw std::runtime_error("cannot write to the program");
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void SetOrUnset(const char* name, const std::optional<std::string>& value) {
  if (value) {
    // An empty value still sets the variable, which is different from removing it.
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

// Runs in the child after forkpty: its standard streams are the terminal's slave side.
[[noreturn]] void StartProgram(const std::filesystem::path& directory,
                               const std::vector<std::string>& arguments, const PtyOptions& options,
                               int inputPipe, int outputPipe) {
  // Has to come before the dup2 calls, while standard input is still the terminal. Without OPOST a
  // newline reaches the screen buffer without a carriage return before it.
  if (options.RawOutput) {
    termios settings{};
    tcgetattr(STDIN_FILENO, &settings);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(STDIN_FILENO, TCSANOW, &settings);
  }
  if (inputPipe >= 0) dup2(inputPipe, STDIN_FILENO);
  if (outputPipe >= 0) dup2(outputPipe, STDOUT_FILENO);
  if (chdir(directory.c_str()) != 0) _exit(127);
  SetOrUnset("TERM", options.Term);
  SetOrUnset("NO_COLOR", options.NoColor);
  std::string program = ZEPHRAN_BINARY;
  // execv wants pointers to writable characters. They point into these copies, which must not be
  // resized or destroyed before the call.
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv{program.data()};
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  // Reached when execv fails. _exit skips the exit handlers and buffers copied from the parent
  // process.
  _exit(127);
}

// The first line of a /proc file of the program, or empty when it cannot be read.
std::string ReadProcLine(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  std::string line;
  std::getline(in, line);
  return line;
}

// The system calls a program can wait for input in.
bool IsInputWait(long call) {
  // Call numbers and the set of calls differ between architectures, hence a test for each name.
  for (long wait : {
#ifdef SYS_read
           static_cast<long>(SYS_read),
#endif
#ifdef SYS_pselect6
           static_cast<long>(SYS_pselect6),
#endif
#ifdef SYS_ppoll
           static_cast<long>(SYS_ppoll),
#endif
#ifdef SYS_poll
           static_cast<long>(SYS_poll),
#endif
#ifdef SYS_select
           static_cast<long>(SYS_select),
#endif
       }) {
    if (call == wait) return true;
  }
  return false;
}

// True when the process sleeps waiting for input: /proc/<pid>/syscall names the system call it
// sleeps in; where that file cannot be read, a sleeping state has to do.
bool SleepsWaitingForInput(pid_t pid) {
  const std::string syscall = ReadProcLine(pid, "syscall");
  if (!syscall.empty()) {
    if (syscall == "running") return false;
    try {
      // stol stops at the first space, so it takes the call number and ignores the arguments after
      // it.
      return IsInputWait(std::stol(syscall));
    } catch (const std::exception&) {
      return false;
    }
  }
  const std::string stat = ReadProcLine(pid, "stat");
  // The program's name stands in parentheses and may contain some itself, so the last one counts:
  // in "42 (a) b) S 1" the state is two characters after it.
  const std::size_t nameEnd = stat.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < stat.size() && stat[nameEnd + 2] == 'S';
}

}  // namespace

PtySession::PtySession(const std::filesystem::path& directory,
                       const std::vector<std::string>& arguments, const PtyOptions& options)
    : PipeStandardOutput_(options.PipeStandardOutput) {
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  if (options.PipedInput && pipe(input) != 0) throw std::runtime_error("pipe failed");
  if (options.PipeStandardOutput && pipe(output) != 0) throw std::runtime_error("pipe failed");
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  Child_ = forkpty(&Master_, nullptr, nullptr, &size);
  if (Child_ < 0) throw std::runtime_error("forkpty failed");
  if (Child_ == 0) {
    // The child must not keep the writing end of its own input, or it would never see the end of
    // that input.
    CloseIfOpen(input[1]);
    CloseIfOpen(output[0]);
    StartProgram(directory, arguments, options, input[0], output[1]);
  }
  fcntl(Master_, F_SETFD, FD_CLOEXEC);
  CloseIfOpen(input[0]);
  // With the parent's copy closed, the pipe can report its end once the writers on the child's
  // side are gone.
  CloseIfOpen(output[1]);
  PipeOut_ = output[0];
  if (PipeOut_ >= 0) fcntl(PipeOut_, F_SETFD, FD_CLOEXEC);
  if (options.PipedInput) {
    // Sent whole and then closed, so the program finds the end of input after it. Input larger
    // than the pipe's buffer waits here until the program reads.
    WriteAll(input[1], *options.PipedInput);
    CloseIfOpen(input[1]);
  }
}

PtySession::~PtySession() {
  if (!ExitCode_ && Child_ > 0) {
    kill(Child_, SIGKILL);
    // Waits for the killed child, so that no zombie process remains.
    Reap(true);
  }
  CloseIfOpen(Master_);
  CloseIfOpen(PipeOut_);
}

// Does one read; true means the descriptor stays open, even if nothing came. It is passed by
// reference so that closing it resets the member.
bool PtySession::ReadFrom(int& fd, std::string& into) {
  char block[4096];
  const ssize_t got = read(fd, block, sizeof block);
  if (got > 0) {
    into.append(block, static_cast<std::size_t>(got));
    return true;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  // End of the pipe, or EIO: every slave descriptor of the terminal has been closed.
  CloseIfOpen(fd);
  return false;
}

// Waits once for output and takes in what is ready. False means nothing is open, the time is up or
// poll failed; an interrupted poll gives true, and the caller tries again with the time left.
bool PtySession::Pump(Clock::time_point deadline) {
  pollfd fds[2];
  nfds_t count = 0;
  if (Master_ >= 0) fds[count++] = {Master_, POLLIN, 0};
  if (PipeOut_ >= 0) fds[count++] = {PipeOut_, POLLIN, 0};
  if (count == 0) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return false;
  const int ready = poll(fds, count, static_cast<int>(left.count()));
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return false;
  for (nfds_t i = 0; i < count; ++i) {
    // Reads on a hang-up too, not just on data, because that read is what finds the end and closes
    // the descriptor.
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == Master_) {
      ReadFrom(Master_, Screen_);
    } else {
      ReadFrom(PipeOut_, Piped_);
    }
  }
  return true;
}

bool PtySession::WaitFor(const std::string& buffer, std::size_t& cursor, std::string_view text,
                         std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Searches before reading, so text that has already arrived is found at once. Starting from
    // the cursor also finds text split over two reads, and repeated waits for one prompt match
    // successive prompts.
    const std::size_t found = buffer.find(text, cursor);
    if (found != std::string::npos) {
      cursor = found + text.size();
      return true;
    }
    if (!Pump(deadline)) {
      return false;
    }
  }
}

bool PtySession::WaitForOutput(std::string_view text, std::chrono::milliseconds timeout) {
  if (PipeStandardOutput_) return WaitFor(Piped_, PipedCursor_, text, timeout);
  // Shares its cursor with WaitForScreen(), so a match in one moves the other past it.
  return WaitFor(Screen_, ScreenCursor_, text, timeout);
}

bool PtySession::WaitForScreen(std::string_view text, std::chrono::milliseconds timeout) {
  return WaitFor(Screen_, ScreenCursor_, text, timeout);
}

bool PtySession::WaitUntilWaitingForInput(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    // An exited program will not ask for input again, so there is no point in using up the
    // timeout.
    if (ExitCode_ || Reap(false)) return false;
    if (SleepsWaitingForInput(Child_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

void PtySession::SendKeys(std::string_view keys) { WriteAll(Master_, keys); }

void PtySession::TypeLine(std::string_view line) {
  SendKeys(line);
  // Enter sends a carriage return; the terminal's input settings decide whether the program sees a
  // newline.
  SendKeys("\r");
}

void PtySession::PressCtrlC() {
  termios settings{};
  // Takes the interrupt character set on the terminal, and 03h when the settings cannot be read.
  const char interrupt = tcgetattr(Master_, &settings) == 0 ? settings.c_cc[VINTR] : '\x03';
  SendKeys(std::string_view(&interrupt, 1));
}

void PtySession::SendSignal(int signal) { kill(Child_, signal); }

bool PtySession::Reap(bool block) {
  if (ExitCode_) return true;
  int status = 0;
  const pid_t done = waitpid(Child_, &status, block ? 0 : WNOHANG);
  if (done != Child_) return false;
  // Death by a signal is reported as shells do: SIGKILL, 9, gives 137. The code is kept because
  // waitpid can collect a child just once.
  ExitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

std::optional<int> PtySession::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Reads until the outputs are closed before collecting the child: a program blocked on a full
  // terminal or pipe could not exit, and the buffers are complete on success.
  while (Master_ >= 0 || PipeOut_ >= 0) {
    if (!Pump(deadline) && Clock::now() >= deadline) return std::nullopt;
  }
  while (!Reap(false)) {
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return ExitCode_;
}

// What the terminal makes of the text with output processing on: "a\nb" arrives as "a\r\nb".
std::string OnTerminal(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

}  // namespace zephran::testing
