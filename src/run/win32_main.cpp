#include <string>
#include <vector>

#include "console/win32.h"
#include "run/entry.h"
#include "scan/run_state.h"

int main() {
  zephran::InstallBreakHandler();
  zephran::Win32Console console;
  zephran::Win32FileSystem files(console);
  zephran::RunState run(console, files);
  const std::vector<std::string> arguments = zephran::CommandLineArguments();
  const int exitCode = zephran::RunZephran(run, arguments);
  console.Finish();
  // A report that could not be written to its last byte fails the run.
  return console.OutputFailed() ? zephran::OutputFailedExitCode : exitCode;
}
