#include <string>
#include <vector>

#include "console/posix.h"
#include "run/entry.h"
#include "scan/run_state.h"

int main(int argc, char** argv) {
  zephran::EnsureStandardStreams();
  zephran::InstallSignalHandlers();
  zephran::PosixConsole console;
  zephran::PosixFileSystem files(console);
  zephran::RunState run(console, files);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const int exitCode = zephran::RunZephran(run, arguments);
  console.Finish();
  // A report that could not be written to its last byte fails the run.
  return console.OutputFailed() ? zephran::OutputFailedExitCode : exitCode;
}
