// The console and the file system of a Windows process.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/answer_input.h"
#include "console/console.h"
#include "console/files.h"

namespace zephran {

class Win32Console final : public Console {
 public:
  Win32Console();
  ~Win32Console() override;

  void Write(std::string_view bytes) override;
  void SetColour(PcColour colour) override;
  void RestoreSavedAttribute() override;
  void FlushProgress() override;
  std::optional<std::string> ReadLine() override;
  void UseScriptOutput(ScriptEndLine endLine) override;
  void WriteDiagnostic(std::string_view line) override;
  bool OutputFailed() const override { return OutputFailed_; }

  // Writes out what is buffered, and the saved attribute when colours were used.
  void Finish();
  // Ends the run when Ctrl-C or Ctrl-Break has come. Called after every system call that may
  // wait, so that a break is honoured within one transfer.
  void HonourBreak();
  // The one way the run ends on a break: what is buffered and the saved attribute go out, then
  // "^C" and a line end (the break text instead for script output); the exit code is 255.
  [[noreturn]] void EndRunOnBreak();

 private:
  // How "set colour" reaches the console.
  enum class ColourWay { None, Sequences, Attributes };

  void Flush();
  // Writes bytes to standard output: as UTF-16 text to a console, as they are elsewhere. On a
  // console an unfinished UTF-8 sequence at the end stays in `bytes` for the next write.
  bool WriteOut(std::string& bytes);
  // Says on standard error that standard output failed, and drops the output from then on.
  void FailOutput(unsigned long error);
  bool FillInput(std::string& into);
  void ApplyColour(unsigned short attribute, std::string_view sequence);
  bool ColoursShown() const { return Colours_ != ColourWay::None && !ScriptOutput_; }
  bool AnswersEchoed() const { return !InputIsConsole_ && !ScriptOutput_; }

  void* Output_;  // the standard handles; null when the process has none
  void* Input_;
  bool OutputIsConsole_ = false;
  bool InputIsConsole_ = false;
  ColourWay Colours_ = ColourWay::None;
  unsigned short SavedAttribute_ = 0;
  unsigned long SavedOutputMode_ = 0;
  bool OutputModeChanged_ = false;
  bool OutputGone_ = false;
  bool OutputFailed_ = false;
  bool ColourInUse_ = false;
  bool ScriptOutput_ = false;
  ScriptEndLine EndLine_;
  std::string Pending_;
  AnswerInput Answers_;
};

class Win32FileSystem final : public FileSystem {
 public:
  explicit Win32FileSystem(Win32Console& console) : Console_(console) {}

  std::unique_ptr<File> OpenForReading(const std::string& path) override;
  bool Exists(const std::string& path) override;
  std::unique_ptr<File> CreateOutput(const std::string& path, CreateMode mode) override;
  std::unique_ptr<File> CreateScratch() override;
  std::unique_ptr<File> OpenForPatching(const std::string& path) override;
  bool IsRegularFile(const std::string& path) override;
  std::vector<std::string> ListRegularFiles(const std::string& directory) override;

 private:
  Win32Console& Console_;
};

// Catches Ctrl-C and Ctrl-Break for the thread that calls it, the one that runs the program.
void InstallBreakHandler();
// True once Ctrl-C or Ctrl-Break has come.
bool BreakCame();
// Ends the process with exit code 255, as a break does.
[[noreturn]] void EndProcessByBreak();

// The arguments after the program name, from the UTF-16 command line, in UTF-8.
std::vector<std::string> CommandLineArguments();

}  // namespace zephran
