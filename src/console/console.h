// The terminal as the rest of the program sees it: text out, colours, answer lines in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zephran {

// The exit code of a run broken off with Ctrl-C.
inline constexpr int BreakExitCode = 255;
// The exit code of a run whose report could not be written.
inline constexpr int OutputFailedExitCode = 1;

// The last line of output for scripts when a signal ends the run, for the exit code the run
// ends with (BreakExitCode after Ctrl-C, 128 + the signal's number for SIGTERM and SIGHUP).
using ScriptEndLine = std::function<std::string(int exitCode)>;

// PC text colours the program uses.
enum class PcColour : int { LightCyan = 11, LightMagenta = 13, Yellow = 14 };

class Console {
 public:
  virtual ~Console() = default;

  // Writes UTF-8 text (message texts, converted title bytes, control bytes such as BEL and BS).
  virtual void Write(std::string_view bytes) = 0;
  // Sets the foreground colour; writes nothing when output is not a terminal.
  virtual void SetColour(PcColour colour) = 0;
  // Returns to the text attribute found at start-up.
  virtual void RestoreSavedAttribute() = 0;
  // Makes a spinner step visible at once where someone is watching.
  virtual void FlushProgress() = 0;
  // Reads one line of input for a question, without its line end and one trailing "\r";
  // nullopt at end of input. Only the start of a very long line is returned (the answer is
  // its first byte); the rest is read and dropped.
  // Where input does not come from a terminal, the line is echoed so the transcript reads
  // like a terminal session.
  virtual std::optional<std::string> ReadLine() = 0;
  // From now on the output is read by a script: no colours and no echo of answer lines, and a
  // signal that ends the run (a keyboard break, SIGTERM, SIGHUP) writes what `endLine` gives
  // for the run's exit code, in place of "^C"; an empty `endLine` writes nothing. Called again,
  // it changes the line.
  virtual void UseScriptOutput(ScriptEndLine endLine) = 0;
  // Writes a line to standard error, apart from the report (which may be read by a script).
  virtual void WriteDiagnostic(std::string_view line) = 0;
  // True once a write to standard output has failed. The failure has been said on standard
  // error; from then on output and diagnostics are dropped, ReadLine reads nothing and returns
  // nullopt, and the run ends at its next step with OutputFailedExitCode.
  virtual bool OutputFailed() const = 0;
};

}  // namespace zephran
