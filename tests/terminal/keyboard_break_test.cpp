// Ctrl-C pressed at a real terminal while the save question waits.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.h"
#include "support/pty_driver.h"
#include "support/text_count.h"
#include "terminal/game_executable.h"

namespace zephran::testing {
namespace {

// Drives the program on a pseudo-terminal, presses Ctrl-C at the save question and checks the exit
// code and the bytes left behind, once with output on the terminal and once with it piped.
constexpr int BreakExitCode = 255;

TEST(KeyboardBreak, CtrlCAtTheQuestionShowsOneCaretCRestoresTheColourAndExits255) {
  TempDir dir;
  dir.Write("GAME.EXE", GameExecutable());
  PtySession session(dir.Path(), {"*.exe"});
  ASSERT_TRUE(session.WaitForOutput("(Y/N/A/S)? "));
  // The prompt can show before the program starts to read, so the key waits until it blocks on
  // input.
  ASSERT_TRUE(session.WaitUntilWaitingForInput());
  session.PressCtrlC();
  EXPECT_EQ(session.WaitForExit(), BreakExitCode);
  const std::string& screen = session.Screen();
  EXPECT_EQ(CountOf(screen, "^C"), 1u) << screen;
  // The terminal echoes "^C"; the program restores the default foreground and ends the line.
  const std::string question = OnTerminal(std::string(WaveReport));
  ASSERT_TRUE(screen.find(question) != std::string::npos) << screen;
  // Compares the whole tail, so a second colour reset or any other extra byte fails too.
  EXPECT_EQ(screen.substr(screen.find(question) + question.size()),
            std::string("^C") + std::string(DefaultForeground) + "\r\n");
  // A break saves nothing: the executable is still the only file.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"GAME.EXE"});
}

TEST(KeyboardBreak, CtrlCWithOutputPipedLeavesOneCaretCOnTheTerminalAndNoEscapeInThePipe) {
  TempDir dir;
  dir.Write("GAME.EXE", GameExecutable());
  PtySession session(dir.Path(), {"*.exe"}, {.PipeStandardOutput = true});
  ASSERT_TRUE(session.WaitForOutput("(Y/N/A/S)? "));
  ASSERT_TRUE(session.WaitUntilWaitingForInput());
  session.PressCtrlC();
  EXPECT_EQ(session.WaitForExit(), BreakExitCode);
  // Only the terminal's echo lands here; the closing line end goes down the pipe.
  EXPECT_EQ(session.Screen(), "^C");
  EXPECT_TRUE(session.PipedOutput().ends_with(std::string(WaveReport) + "\n"))
      << session.PipedOutput();
  EXPECT_EQ(session.PipedOutput().find('\x1b'), std::string::npos);
  EXPECT_EQ(session.PipedOutput().find("^C"), std::string::npos);
}

}  // namespace
}  // namespace zephran::testing
