// The console and the file system of a POSIX process.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
  void UseScriptOutput(std::string breakText) override;

  // Writes out what is buffered, and the default foreground when colours were used.
  void Finish();
  // Ends the run with exit code 255 when Ctrl-C has been pressed. Called after every system
  // call that may wait, so that a break is honoured within one transfer.
  void HonourBreak();

 private:
  // The answer line being read.
  struct AnswerLine {
    std::string Kept;                 // the start of the line
    bool Started = false;             // a byte or the line end has been read
    bool HeldCarriageReturn = false;  // a "\r" that is dropped if the line ends after it
  };

  void Flush();
  bool FillInput();
  void TakeLineBytes(std::string_view bytes, AnswerLine& line);
  void KeepLineBytes(std::string_view bytes, AnswerLine& line);
  bool ColoursShown() const { return OutputIsTerminal_ && !ScriptOutput_; }
  bool AnswersEchoed() const { return !InputIsTerminal_ && !ScriptOutput_; }

  bool OutputIsTerminal_;
  bool InputIsTerminal_;
  bool ColourInUse_ = false;
  bool InputEnded_ = false;
  bool ScriptOutput_ = false;
  std::string BreakText_;
  std::string Pending_;
  std::string Input_;
  std::size_t InputStart_ = 0;
};

class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(PosixConsole& console) : Console_(console) {}

  std::unique_ptr<File> OpenForReading(const std::string& path) override;
  bool Exists(const std::string& path) override;
  std::unique_ptr<File> CreateOutput(const std::string& path, CreateMode mode) override;
  std::unique_ptr<File> OpenForPatching(const std::string& path) override;
  bool IsRegularFile(const std::string& path) override;
  std::vector<std::string> ListRegularFiles(const std::string& directory) override;

 private:
  PosixConsole& Console_;
};

// Catches Ctrl-C (honoured through PosixConsole::HonourBreak) and lets a write beyond the file
// size limit fail with EFBIG instead of ending the process.
void InstallSignalHandlers();
bool BreakRequested();
// True when the terminal has shown "^C" itself: the break came from its keyboard and it echoes
// control characters.
bool BreakEchoedByTerminal();
// Opens /dev/null in place of a standard stream the program was started without.
void EnsureStandardStreams();

}  // namespace zephran
