// A program started with its standard input closed (`zephran GAME.DAT <&-`).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/byte_builder.h"
#include "support/e2e.h"

namespace zephran::testing {
namespace {

// Runs the program in `directory` with standard input closed; returns its output.
std::string RunWithoutStandardInput(const TempDir& directory, const std::string& file) {
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.Path().c_str()) != 0) _exit(127);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    close(STDIN_FILENO);
    execl(ZEPHRAN_BINARY, ZEPHRAN_BINARY, file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string output;
  char block[4096];
  ssize_t got;
  while ((got = read(out[0], block, sizeof block)) > 0) output.append(block, got);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return output;
}

// The scanned file would otherwise be opened as descriptor 0, and the questions would take
// their answers from its bytes: here, a "y" that would save the wave.
TEST(ClosedStandardInput, AnswersNeverComeFromTheScannedFile) {
  TempDir dir;
  dir.Write("GAME.DAT", ByteBuilder().Ascii("y\n").Ascii("RIFF").Le32(4).Ascii("WAVE").Build());
  const std::string output = RunWithoutStandardInput(dir, "GAME.DAT");
  EXPECT_NE(output.find("Изволите записать (Y/N/A/S)? \n"), std::string::npos) << output;
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"GAME.DAT"});
}

}  // namespace
}  // namespace zephran::testing
