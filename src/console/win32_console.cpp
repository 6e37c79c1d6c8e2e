#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/colour_sequences.h"
#include "console/win32.h"
#include "console/win32_wide_text.h"

namespace zephran {

namespace {

constexpr std::size_t FlushThreshold = 1 << 16;
// The most one WriteFile or WriteConsoleW is handed at once.
constexpr DWORD MaxPiece = 1 << 16;
// Ctrl-Z typed at the start of a console line ends the input, as it does for DOS programs.
constexpr char ConsoleEndOfInput = 0x1A;

HANDLE StandardHandle(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

std::wstring EnvironmentValue(const wchar_t* name) {
  std::wstring value(64, L'\0');
  DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  if (length >= value.size()) {
    value.resize(length);
    length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  }
  value.resize(length < value.size() ? length : 0);
  return value;
}

// NO_COLOR set to a non-empty value, or TERM "dumb", asks for text without colours.
bool ColoursRefused() {
  return !EnvironmentValue(L"NO_COLOR").empty() || EnvironmentValue(L"TERM") == L"dumb";
}

// UTF-8 text to standard error: as wide characters to a console, as bytes elsewhere. Nobody can
// be told when this fails.
void WriteToStandardError(std::string_view text) {
  const HANDLE errors = StandardHandle(STD_ERROR_HANDLE);
  if (errors == nullptr) return;
  DWORD written = 0;
  if (IsConsole(errors)) {
    const std::wstring wide = WideFromUtf8(text);
    WriteConsoleW(errors, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    WriteFile(errors, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

}  // namespace

Win32Console::Win32Console()
    : Output_(StandardHandle(STD_OUTPUT_HANDLE)), Input_(StandardHandle(STD_INPUT_HANDLE)) {
  OutputIsConsole_ = IsConsole(Output_);
  InputIsConsole_ = IsConsole(Input_);
  if (!OutputIsConsole_ || ColoursRefused()) return;
  // Colours: the console's own sequences where it takes them, its text attribute elsewhere.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(Output_, &info)) SavedAttribute_ = info.wAttributes;
  if (GetConsoleMode(Output_, &SavedOutputMode_) &&
      SetConsoleMode(Output_, SavedOutputMode_ | ENABLE_PROCESSED_OUTPUT |
                                  ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    OutputModeChanged_ = true;
    Colours_ = ColourWay::Sequences;
  } else if (info.dwSize.X != 0) {
    Colours_ = ColourWay::Attributes;
  }
}

Win32Console::~Win32Console() { Finish(); }

void Win32Console::Write(std::string_view bytes) {
  HonourBreak();
  Pending_ += bytes;
  // A console shows each line once it is complete, so that the name a long copy writes is on
  // the screen while it runs.
  const bool lineDone = OutputIsConsole_ && bytes.find('\n') != std::string_view::npos;
  if (lineDone || Pending_.size() >= FlushThreshold) Flush();
}

void Win32Console::ApplyColour(unsigned short attribute, std::string_view sequence) {
  if (Colours_ == ColourWay::Sequences) {
    Write(sequence);
    return;
  }
  Flush();  // the text so far keeps the colour it was written in
  SetConsoleTextAttribute(Output_, attribute);
}

void Win32Console::SetColour(PcColour colour) {
  if (!ColoursShown()) return;
  ColourInUse_ = true;
  const auto foreground = static_cast<unsigned short>(colour);
  ApplyColour(static_cast<unsigned short>((SavedAttribute_ & 0xFFF0) | foreground),
              ColourSequence(colour));
}

void Win32Console::RestoreSavedAttribute() {
  if (ColoursShown()) ApplyColour(SavedAttribute_, DefaultForeground);
}

void Win32Console::UseScriptOutput(ScriptEndLine endLine) {
  ScriptOutput_ = true;
  EndLine_ = std::move(endLine);
}

void Win32Console::FlushProgress() {
  if (OutputIsConsole_) Flush();
}

void Win32Console::Finish() {
  if (ColourInUse_ && Colours_ == ColourWay::Sequences) Pending_ += DefaultForeground;
  Flush();
  if (ColourInUse_ && Colours_ == ColourWay::Attributes) {
    SetConsoleTextAttribute(Output_, SavedAttribute_);
  }
  ColourInUse_ = false;
  if (OutputModeChanged_) SetConsoleMode(Output_, SavedOutputMode_);
  OutputModeChanged_ = false;
}

// Writes out what is buffered. A break ends the run here, also while the output waits for room
// (the break handler cancels the waiting write), with what is not yet written still buffered.
void Win32Console::Flush() {
  while (!Pending_.empty() && !OutputGone_) {
    HonourBreak();
    if (WriteOut(Pending_)) continue;
    const DWORD error = GetLastError();
    if (error == ERROR_OPERATION_ABORTED) continue;  // a break cancelled the write
    // A pipe whose reader has gone ends the run, as the pipe signal does on POSIX; no message,
    // since nobody reads one.
    if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE) {
      OutputGone_ = true;
      OutputFailed_ = true;
      continue;
    }
    FailOutput(error);
  }
  if (OutputGone_ || Output_ == nullptr) Pending_.clear();
}

bool Win32Console::WriteOut(std::string& bytes) {
  if (Output_ == nullptr) {
    OutputGone_ = true;  // started without standard output: nothing is shown
    return true;
  }
  if (OutputIsConsole_) {
    const std::size_t complete = CompleteUtf8Length(bytes);
    const std::wstring wide = WideFromUtf8(std::string_view(bytes).substr(0, complete));
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      DWORD written = 0;
      const auto piece = static_cast<DWORD>(std::min<std::size_t>(rest.size(), MaxPiece));
      if (!WriteConsoleW(Output_, rest.data(), piece, &written, nullptr) || written == 0) {
        return false;
      }
      rest.remove_prefix(written);
    }
    bytes.erase(0, complete);
    return true;
  }
  DWORD written = 0;
  const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MaxPiece));
  if (!WriteFile(Output_, bytes.data(), piece, &written, nullptr)) return false;
  bytes.erase(0, written);
  return true;
}

void Win32Console::FailOutput(unsigned long error) {
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = text != nullptr ? Utf8FromWide(text) : std::to_string(error);
  LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  WriteToStandardError("Ошибка записи на стандартный вывод: " + reason + "\n");
  OutputGone_ = true;
  OutputFailed_ = true;
}

void Win32Console::WriteDiagnostic(std::string_view line) {
  // Standard output first, so that on a shared console the line comes where it belongs.
  Flush();
  if (OutputFailed_) return;  // its failure is the one line standard error gets
  WriteToStandardError(line);
}

void Win32Console::HonourBreak() {
  if (BreakCame()) EndRunOnBreak();
}

void Win32Console::EndRunOnBreak() {
  // The break handler cancels a write that waits for room again and again, and ends the
  // process itself if this does not finish within a moment: output nobody reads must not hold
  // the end of the run.
  const auto writeAll = [this](std::string bytes) {
    while (!bytes.empty() && !OutputGone_ && WriteOut(bytes)) {
    }
  };
  writeAll(std::move(Pending_));
  Pending_.clear();
  if (ColourInUse_ && Colours_ == ColourWay::Sequences) writeAll(std::string(DefaultForeground));
  if (ColourInUse_ && Colours_ == ColourWay::Attributes) {
    SetConsoleTextAttribute(Output_, SavedAttribute_);
  }
  if (!ScriptOutput_) {
    writeAll("^C\n");
  } else if (EndLine_) {
    writeAll(EndLine_(BreakExitCode));
  }
  if (OutputModeChanged_) SetConsoleMode(Output_, SavedOutputMode_);
  EndProcessByBreak();
}

// Reads the next stretch of standard input: UTF-16 typed at a console, in UTF-8; bytes from
// anywhere else as they are. False at the end of input.
bool Win32Console::FillInput(std::string& into) {
  if (Input_ == nullptr) return false;
  for (;;) {
    HonourBreak();
    if (InputIsConsole_) {
      wchar_t block[1024];
      DWORD got = 0;
      const bool read = ReadConsoleW(Input_, block, 1024, &got, nullptr) != 0;
      // Ctrl-C cuts a console read short with nothing read; the handler's news may come a
      // moment later.
      if (read && got == 0) {
        for (int look = 0; look < 100 && !BreakCame(); ++look) Sleep(1);
        continue;
      }
      if (!read && GetLastError() == ERROR_OPERATION_ABORTED) continue;
      if (!read) return false;
      into = Utf8FromWide(std::wstring_view(block, got));
      if (into.front() == ConsoleEndOfInput) return false;
    } else {
      char block[4096];
      DWORD got = 0;
      const bool read = ReadFile(Input_, block, sizeof block, &got, nullptr) != 0;
      if (!read && GetLastError() == ERROR_OPERATION_ABORTED) continue;
      if (!read || got == 0) return false;  // a closed pipe or the end of a file
      into.assign(block, got);
    }
    HonourBreak();
    return true;
  }
}

std::optional<std::string> Win32Console::ReadLine() {
  Flush();
  if (OutputFailed_) return std::nullopt;  // nobody saw the question
  AnswerInput::Echo echo;
  if (AnswersEchoed()) echo = [this](std::string_view bytes) { Write(bytes); };
  return Answers_.ReadLine([this](std::string& into) { return FillInput(into); }, echo);
}

}  // namespace zephran
