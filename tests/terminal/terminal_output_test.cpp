// What a user at a real terminal sees: colours, the spinner and the echo of typed answers, and
// what reaches a pipe instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/byte_builder.h"
#include "support/e2e.h"
#include "support/pty_driver.h"
#include "terminal/game_executable.h"

namespace zephran::testing {
namespace {

std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) joined += part;
  return joined;
}

// The screen of `zephran '*.exe'` on GAME.EXE up to the save question, colours included.
std::string ScreenUpToQuestion() {
  return Cat({"ZEPHRAN 5.0 beta 2\n",                            //
              Yellow, "GAME.EXE  \n", DefaultForeground,         //
              LightMagenta, ExecutableLines, DefaultForeground,  //
              "\b-", "\b ", LightCyan, WaveReport});
}

TEST(TerminalRun, ColoursEveryStretchAndRestoresTheDefaultForegroundAfterEach) {
  TempDir dir;
  dir.Write("GAME.EXE", GameExecutable());
  PtySession session(dir.Path(), {"*.exe"});
  ASSERT_TRUE(session.WaitForOutput("(Y/N/A/S)? "));
  ASSERT_TRUE(session.WaitUntilWaitingForInput());
  session.TypeLine("y");
  EXPECT_EQ(session.WaitForExit(), 0);
  // The answer appears once, echoed by the terminal; the program adds no echo of its own.
  EXPECT_EQ(session.Screen(),
            OnTerminal(Cat({ScreenUpToQuestion(), "y\n",                     //
                            "Пишем в файл: mus_0.wav\n", DefaultForeground,  //
                            "\b\\", "\b \n", DefaultForeground, DefaultForeground})));
  EXPECT_EQ(dir.Read("mus_0.wav"), EmbeddedWave());
}

TEST(TerminalRun, ShowsAWholeTypedLineOnceAndTakesItsFirstLetter) {
  TempDir dir;
  dir.Write("GAME.EXE", GameExecutable());
  PtySession session(dir.Path(), {"*.exe"});
  ASSERT_TRUE(session.WaitForOutput("(Y/N/A/S)? "));
  ASSERT_TRUE(session.WaitUntilWaitingForInput());
  session.TypeLine("no, thank you");
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(session.Screen(),
            OnTerminal(Cat({ScreenUpToQuestion(), "no, thank you\n", DefaultForeground,  //
                            "\b\\", "\b \n", DefaultForeground, DefaultForeground})));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"GAME.EXE"});
}

TEST(TerminalRun, RestoresTheDefaultForegroundWhenAnOutputFileCannotBeCreated) {
  TempDir dir;
  dir.Write("GAME.EXE", GameExecutable());
  std::filesystem::create_directory(dir / "mus_0.wav");  // exists, and can never be written
  PtySession session(dir.Path(), {"*.exe"});
  ASSERT_TRUE(session.WaitForOutput("(Y/N/A/S)? "));
  ASSERT_TRUE(session.WaitUntilWaitingForInput());
  session.TypeLine("y");
  ASSERT_TRUE(session.WaitForOutput("(Y/N)"));
  ASSERT_TRUE(session.WaitUntilWaitingForInput());
  session.TypeLine("y");
  EXPECT_EQ(session.WaitForExit(), 1);
  EXPECT_EQ(session.Screen(),
            OnTerminal(
                Cat({ScreenUpToQuestion(), "y\n", "Пишем в файл: mus_0.wav\n",
                     "\aФайл с таким именем уже существует. Перезаписать? (Y/N)\n", "y\n",
                     "\aНе могу открыть файл на запись\n", DefaultForeground, DefaultForeground})));
}

TEST(TerminalRun, DrawsTheSpinnerWithBackspacesOncePerChunk) {
  TempDir dir;
  // Four full chunks and one byte: five steps, the fifth wrapping round to "-".
  dir.Write("BIG.DAT", ByteBuilder().Fill(4 * 32768 + 1).Build());
  PtySession session(dir.Path(), {"BIG.DAT"}, {.RawOutput = true});
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(session.Screen(), Cat({"ZEPHRAN 5.0 beta 2\n",                    //
                                   Yellow, "BIG.DAT  \n", DefaultForeground,  //
                                   "\b-\b\\\b|\b/\b-", "\b \n",               //
                                   DefaultForeground, DefaultForeground}));
}

TEST(TerminalRun, UsageTextTouchesNoColour) {
  TempDir dir;
  PtySession session(dir.Path(), {});
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(session.Screen().starts_with(OnTerminal("ZEPHRAN 5.0 beta 2\nЗапускай: ")))
      << session.Screen();
  EXPECT_EQ(session.Screen().find('\x1b'), std::string::npos) << session.Screen();
}

TEST(TerminalRun, PipedAnswersAreEchoedByTheProgramAlone) {
  TempDir dir;
  dir.Write("GAME.EXE", GameExecutable());
  // `echo y | zephran '*.exe'` at a terminal: colours on, the terminal sees no typing.
  PtySession session(dir.Path(), {"*.exe"}, {.PipedInput = "y\n"});
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(session.Screen(),
            OnTerminal(Cat({ScreenUpToQuestion(), "y\n",                     //
                            "Пишем в файл: mus_0.wav\n", DefaultForeground,  //
                            "\b\\", "\b \n", DefaultForeground, DefaultForeground})));
  EXPECT_EQ(dir.Read("mus_0.wav"), EmbeddedWave());
}

// NO_COLOR set to a non-empty value, or TERM "dumb", asks for no colour at a terminal: the
// screen is then what a pipe gets, spinner included. Unset, empty or another terminal: colours.
TEST(TerminalRun, TheColourConventionsOfTheEnvironmentAreHonoured) {
  const std::string withColours =
      OnTerminal(Cat({ScreenUpToQuestion(), "y\n", "Пишем в файл: mus_0.wav\n", DefaultForeground,
                      "\b\\", "\b \n", DefaultForeground, DefaultForeground}));
  const std::string withoutColours =
      OnTerminal(Cat({"ZEPHRAN 5.0 beta 2\n", "GAME.EXE  \n", ExecutableLines, "\b-\b ", WaveReport,
                      "y\n", "Пишем в файл: mus_0.wav\n", "\b\\\b \n"}));
  struct Row {
    const char* Name;
    std::optional<std::string> Term;
    std::optional<std::string> NoColor;
    bool Colours;
  };
  const Row rows[] = {
      {"NO_COLOR=1", "xterm", "1", false},
      {"NO_COLOR with any text", "xterm-256color", "no", false},
      {"NO_COLOR empty", "xterm", "", true},
      {"TERM=dumb", "dumb", std::nullopt, false},
      {"TERM=dumb and NO_COLOR", "dumb", "1", false},
      {"TERM unset", std::nullopt, std::nullopt, true},
      {"TERM dumber is another terminal", "dumber", std::nullopt, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    dir.Write("GAME.EXE", GameExecutable());
    PtySession session(dir.Path(), {"*.exe"},
                       {.PipedInput = "y\n", .Term = row.Term, .NoColor = row.NoColor});
    EXPECT_EQ(session.WaitForExit(), 0);
    EXPECT_EQ(session.Screen(), row.Colours ? withColours : withoutColours);
  }
}

TEST(PipedOutput, CarriesNoEscapeSequenceAndTheTerminalShowsOnlyTheTypedAnswer) {
  TempDir dir;
  dir.Write("GAME.EXE", GameExecutable());
  PtySession session(dir.Path(), {"*.exe"}, {.PipeStandardOutput = true});
  ASSERT_TRUE(session.WaitForOutput("(Y/N/A/S)? "));
  ASSERT_TRUE(session.WaitUntilWaitingForInput());
  session.TypeLine("y");
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(session.PipedOutput().find('\x1b'), std::string::npos);
  // Input comes from the terminal, so the terminal echoes the answer and the pipe does not.
  EXPECT_EQ(session.PipedOutput(),
            Cat({"ZEPHRAN 5.0 beta 2\n", "GAME.EXE  \n", ExecutableLines, "\b-\b ", WaveReport,
                 "Пишем в файл: mus_0.wav\n", "\b\\\b \n"}));
  EXPECT_EQ(session.Screen(), OnTerminal("y\n"));
  EXPECT_EQ(dir.Read("mus_0.wav"), EmbeddedWave());
}

}  // namespace
}  // namespace zephran::testing
