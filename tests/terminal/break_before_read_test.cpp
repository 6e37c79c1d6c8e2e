// A Ctrl-C that comes in after a question has been written but before the program waits for
// the answer must still end the run at once, not after the next line typed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "console/posix.h"

namespace zephran {
namespace {

TEST(KeyboardBreakDeathTest, BreakJustBeforeTheAnswerIsReadEndsTheRunWithoutWaitingForInput) {
  EXPECT_EXIT(
      {
        alarm(5);  // a read that waits for input that never comes is ended by SIGALRM
        int input[2];
        if (pipe(input) != 0) _exit(1);
        dup2(input[0], STDIN_FILENO);  // the write end stays open: no input, no end of input
        dup2(STDERR_FILENO, STDOUT_FILENO);
        InstallSignalHandlers();
        PosixConsole console;
        console.Write("Изволите записать (Y/N/A/S)? ");
        raise(SIGINT);
        (void)console.ReadLine();
        _exit(0);
      },
      ::testing::ExitedWithCode(255), "\\(Y/N/A/S\\)\\? \\^C\n$");
}

}  // namespace
}  // namespace zephran
