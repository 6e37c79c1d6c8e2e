// A report that cannot be written is a failure: standard output on a full disk (here
// /dev/full) ends the run with exit code 1 and one line on standard error, and nothing is
// asked or saved after it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/e2e.h"
#include "support/wav_fixture.h"

namespace zephran::testing {
namespace {

struct FullDiskRun {
  int ExitCode = -1;
  std::string Errors;  // standard error
};

// Runs the program in `directory` with standard output on /dev/full and standard input
// holding `answers`.
FullDiskRun RunOnAFullDisk(const TempDir& directory, const std::vector<std::string>& arguments,
                           const std::string& answers) {
  const std::string answersFile = (directory / "answers.txt").string();
  directory.Write("answers.txt", ToBytes(answers));
  int errors[2];
  if (pipe(errors) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.Path().c_str()) != 0) _exit(127);
    const int full = open("/dev/full", O_WRONLY);
    const int input = open(answersFile.c_str(), O_RDONLY);
    if (full < 0 || input < 0) _exit(127);
    dup2(full, STDOUT_FILENO);
    dup2(input, STDIN_FILENO);
    dup2(errors[1], STDERR_FILENO);
    close(errors[0]);
    close(errors[1]);
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv{const_cast<char*>(ZEPHRAN_BINARY)};
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(ZEPHRAN_BINARY, argv.data());
    _exit(127);
  }
  close(errors[1]);
  FullDiskRun run;
  char block[4096];
  ssize_t got;
  while ((got = read(errors[0], block, sizeof block)) > 0) {
    run.Errors.append(block, static_cast<std::size_t>(got));
  }
  close(errors[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

TEST(LostOutput, AFailedWriteToStandardOutputEndsTheRunWithOneAndOneLineOnStandardError) {
  const struct {
    const char* Name;
    std::vector<std::string> Arguments;
  } rows[] = {
      {"a find and its question", {"GAME.DAT"}},
      {"a find and its question in a run of several files", {"GAME.DAT", "MORE.DAT"}},
      {"an unknown argument, said after the banner", {"GAME.DAT", "NOSUCH"}},
      {"no match, its message only", {"*.none"}},
      {"the usage text", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    dir.Write("GAME.DAT", BuildWave(100));
    dir.Write("MORE.DAT", BuildWave(100));
    const FullDiskRun run = RunOnAFullDisk(dir, row.Arguments, "a\n");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Errors.starts_with("Ошибка записи на стандартный вывод: ")) << run.Errors;
    EXPECT_EQ(std::count(run.Errors.begin(), run.Errors.end(), '\n'), 1) << run.Errors;
    EXPECT_TRUE(run.Errors.ends_with("\n")) << run.Errors;
    EXPECT_FALSE(dir.Read("mus_0.wav"))
        << "the answer \"a\" was read, though nobody saw the question";
  }
}

}  // namespace
}  // namespace zephran::testing
