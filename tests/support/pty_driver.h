// Runs the built program under a real pseudo-terminal, the way a user at a terminal runs it:
// the test reads what the screen shows, types keys, presses Ctrl-C and collects the exit code.
//
//   PtySession session(dir.Path(), {"*.dat"});
//   ASSERT_TRUE(session.WaitForOutput("(Y/N/A/S)? "));
//   ASSERT_TRUE(session.WaitUntilWaitingForInput());
//   session.TypeLine("y");
//   EXPECT_EQ(session.WaitForExit(), 0);
//   EXPECT_EQ(session.Screen(), OnTerminal("...\n"));
//
// The terminal keeps the settings a fresh pseudo-terminal has (canonical input with echo,
// ECHOCTL, ISIG, output processing), so the screen shows every "\n" as "\r\n" unless the
// session is started with RawOutput.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephran::testing {

inline constexpr std::chrono::milliseconds PtyDefaultTimeout{10000};

struct PtyOptions {
  // Standard output goes to a pipe that the session reads (PipedOutput), as with
  // `zephran ... | less`; standard input and standard error stay on the terminal.
  bool PipeStandardOutput = false;
  // Standard input is a pipe that holds these bytes and then ends, as with `echo a | zephran`
  // (at most a pipe's capacity, 64 KiB on Linux). Keys typed at the terminal still reach the
  // terminal's line discipline, so Ctrl-C still works.
  std::optional<std::string> PipedInput;
  // Turns the terminal's output processing (OPOST) off, so that "\n" reaches the screen as is.
  bool RawOutput = false;
  // The colour conventions of the environment the program gets: TERM (unset when nullopt) and
  // NO_COLOR (unset when nullopt). By default a terminal that shows colours, whatever the
  // environment the tests run in.
  std::optional<std::string> Term = "xterm";
  std::optional<std::string> NoColor{};
};

class PtySession {
 public:
  // Starts ZEPHRAN_BINARY with `arguments` in `directory`, with the slave side of a new
  // pseudo-terminal as its controlling terminal and its standard input, output and error.
  PtySession(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
             const PtyOptions& options = {});
  // Kills the program with SIGKILL if it still runs, and reaps it.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t Pid() const { return Child_; }

  // Everything the terminal has shown so far: the program's output when it goes to the
  // terminal, and the terminal's own echo of typed keys.
  const std::string& Screen() const { return Screen_; }
  // Everything read from the standard output pipe (PipeStandardOutput), else empty.
  const std::string& PipedOutput() const { return Piped_; }
  // Wherever the program's standard output goes: PipedOutput or Screen.
  const std::string& StandardOutput() const { return PipeStandardOutput_ ? Piped_ : Screen_; }

  // Reads until `text` appears in the standard output after the end of the previous match
  // (so a script can wait for the same question twice). False on timeout, or when the
  // program's output ended without it.
  bool WaitForOutput(std::string_view text, std::chrono::milliseconds timeout = PtyDefaultTimeout);
  // The same for the screen.
  bool WaitForScreen(std::string_view text, std::chrono::milliseconds timeout = PtyDefaultTimeout);
  // Waits until the program sleeps waiting for input (in read, select or poll), that is, waits
  // at a question. Use it after the question has appeared and before typing or pressing
  // Ctrl-C, so that the keys land while the program waits rather than just before. Linux only
  // (reads /proc).
  bool WaitUntilWaitingForInput(std::chrono::milliseconds timeout = PtyDefaultTimeout);

  // Writes bytes to the terminal as if typed; the line discipline echoes and edits them.
  void SendKeys(std::string_view keys);
  // Types a line and presses Enter (which sends a carriage return).
  void TypeLine(std::string_view line);
  // Presses Ctrl-C: sends the terminal's interrupt character, which the line discipline turns
  // into SIGINT for the program (and echoes as "^C").
  void PressCtrlC();
  // Sends a signal to the program directly, as `kill` would; the terminal echoes nothing.
  void SendSignal(int signal);

  // Reads all output until the program has closed the terminal and the pipe, then reaps it.
  // Returns the exit code (128 + the signal number when a signal ended it), or nullopt when
  // it has not ended within the timeout.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = PtyDefaultTimeout);

 private:
  using Clock = std::chrono::steady_clock;
  // Reads whatever the terminal and the pipe have, waiting until `deadline` for something.
  // False when nothing more can come (both closed) or the deadline has passed.
  bool Pump(Clock::time_point deadline);
  bool WaitFor(const std::string& buffer, std::size_t& cursor, std::string_view text,
               std::chrono::milliseconds timeout);
  bool ReadFrom(int& fd, std::string& into);
  bool Reap(bool block);

  pid_t Child_ = -1;
  int Master_ = -1;
  int PipeOut_ = -1;
  bool PipeStandardOutput_ = false;
  std::optional<int> ExitCode_;
  std::string Screen_;
  std::string Piped_;
  std::size_t ScreenCursor_ = 0;
  std::size_t PipedCursor_ = 0;
};

// The bytes a terminal with output processing shows for `text`: every "\n" becomes "\r\n".
std::string OnTerminal(std::string_view text);

}  // namespace zephran::testing
