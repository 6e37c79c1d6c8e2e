// The console and the file system of a POSIX process.
#pragma once

#include <signal.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/answer_input.h"
#include "console/console.h"
#include "console/files.h"

namespace zephran {

class PosixConsole final : public Console {
 public:
  PosixConsole();
  ~PosixConsole() override;

  void Write(std::string_view bytes) override;
  void SetColour(PcColour colour) override;
  void RestoreSavedAttribute() override;
  void FlushProgress() override;
  std::optional<std::string> ReadLine() override;
  void UseScriptOutput(ScriptEndLine endLine) override;
  void WriteDiagnostic(std::string_view line) override;
  bool OutputFailed() const override { return OutputFailed_; }

  // Writes out what is buffered, and the default foreground when colours were used.
  void Finish();
  // Ends the run when Ctrl-C, SIGTERM or SIGHUP has come (EndRunOnSignal). Called after every
  // system call that may wait, so that a signal is honoured within one transfer.
  void HonourSignals();
  // The one way the run ends on a signal. What is buffered and the default foreground go out
  // as far as standard output takes them within a moment (output nobody reads is dropped);
  // after Ctrl-C one "^C" and a line end follow (the line end alone when the terminal showed
  // "^C"; the break text instead for script output) and the exit code is 255; SIGTERM and SIGHUP
  // end the process by the signal itself.
  [[noreturn]] void EndRunOnSignal();

 private:
  // Writes out what is buffered; after a failed write (FailOutput) the output is dropped.
  void Flush();
  // Writes the bytes after a signal, waiting for room until `deadline` at most; false when the
  // output took not all of it.
  bool WriteOutUntil(std::string_view bytes, std::chrono::steady_clock::time_point deadline);
  // Says on standard error that standard output failed, and drops the output from then on.
  void FailOutput(int error);
  bool FillInput(std::string& into);
  bool ColoursShown() const { return OutputIsTerminal_ && ColoursWanted_ && !ScriptOutput_; }
  bool AnswersEchoed() const { return !InputIsTerminal_ && !ScriptOutput_; }

  bool OutputIsTerminal_;
  bool ColoursWanted_;     // neither NO_COLOR nor TERM=dumb says no
  bool OutputNeverWaits_;  // a regular file or /dev/null: never waits for room
  bool InputIsTerminal_;
  bool OutputGone_ = false;  // a pipe nobody reads from any more, or a failed output
  bool OutputFailed_ = false;
  bool ColourInUse_ = false;
  bool ScriptOutput_ = false;
  ScriptEndLine EndLine_;
  std::string Pending_;
  AnswerInput Answers_;
};

class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(PosixConsole& console) : Console_(console) {}

  std::unique_ptr<File> OpenForReading(const std::string& path) override;
  bool Exists(const std::string& path) override;
  std::unique_ptr<File> CreateOutput(const std::string& path, CreateMode mode) override;
  std::unique_ptr<File> CreateScratch() override;
  std::unique_ptr<File> OpenForPatching(const std::string& path) override;
  bool IsRegularFile(const std::string& path) override;
  std::vector<std::string> ListRegularFiles(const std::string& directory) override;

 private:
  PosixConsole& Console_;
};

// Catches Ctrl-C, SIGTERM and SIGHUP (honoured through PosixConsole::HonourSignals) and lets a
// write beyond the file size limit fail with EFBIG instead of ending the process.
void InstallSignalHandlers();
// The first signal that came of those that end the run; 0 while none has.
int EndingSignal();
// Adds the signals that end the run to a set, to hold them back around a wait.
void AddEndingSignals(sigset_t& set);
// The exit code of a run that the signal ends: BreakExitCode after Ctrl-C, as the shell sees
// the others' default action (128 + the signal's number).
int SignalExitCode(int signal);
// Ends the process: exit code 255 after Ctrl-C, the signal's default action otherwise.
[[noreturn]] void EndProcessBySignal(int signal);
// True when the terminal has shown "^C" itself: the break came from its keyboard and it echoes
// control characters.
bool BreakEchoedByTerminal();
// Opens /dev/null in place of a standard stream the program was started without.
void EnsureStandardStreams();

}  // namespace zephran
