#include <windows.h>
// CommandLineToArgvW
#include <shellapi.h>

#include <atomic>
#include <cstdlib>

#include "console/win32.h"
#include "console/win32_wide_text.h"

namespace zephran {

namespace {

// How often the break handler cuts short a system call of the main thread that waits (a read
// of the keyboard or a pipe, a write to a full pipe), so that the main thread sees the break.
constexpr DWORD CancelInterval = 10;
// How long the main thread has to end the run itself before the handler ends the process:
// output that nobody reads must not hold the end of the run.
constexpr DWORD EndingDeadline = 2000;

// The state the handler shares with the main thread: set once by the handler thread, which the
// system starts for each console event.
std::atomic<bool> BreakFlag = false;
HANDLE MainThread = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // the default action
  if (BreakFlag.exchange(true)) return TRUE;
  for (DWORD waited = 0; waited < EndingDeadline; waited += CancelInterval) {
    if (MainThread != nullptr) CancelSynchronousIo(MainThread);
    Sleep(CancelInterval);
  }
  TerminateProcess(GetCurrentProcess(), BreakExitCode);
  return TRUE;
}

}  // namespace

void InstallBreakHandler() {
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &MainThread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool BreakCame() { return BreakFlag.load(); }

void EndProcessByBreak() { std::_Exit(BreakExitCode); }

std::vector<std::string> CommandLineArguments() {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (words == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromWide(words[i]));
  LocalFree(words);
  return arguments;
}

}  // namespace zephran
