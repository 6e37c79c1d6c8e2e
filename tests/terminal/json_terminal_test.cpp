// The report for scripts when its output is a terminal: the same lines as in a pipe, without a
// colour or a spinner step.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.h"
#include "support/json_parse.h"
#include "support/pty_driver.h"
#include "terminal/game_executable.h"

namespace zephran::testing {
namespace {

// Runs the program on a terminal with its answer on a pipe, then checks the screen for control
// bytes, the parsed objects, and the file saved.
TEST(TerminalJsonRun, WritesTheObjectsWithoutColoursOrSpinner) {
  TempDir dir;
  dir.Write("GAME.EXE", GameExecutable());
  PtySession session(dir.Path(), {"GAME.EXE", "/JSON"}, {.PipedInput = "a\n", .RawOutput = true});
  EXPECT_EQ(session.WaitForExit(), 0);
  const std::string& screen = session.Screen();
  // The colour sequences all begin with the escape byte, so one search covers them.
  EXPECT_EQ(screen.find('\x1b'), std::string::npos) << "a colour";
  EXPECT_EQ(screen.find('\b'), std::string::npos) << "a spinner step";
  const ParsedLines parsed = ParseJsonLines(screen);
  // Stops here on a line that does not parse, showing the screen, before objects are compared.
  ASSERT_EQ(parsed.Error, "") << screen;
  // The wave's 16 bytes follow 64 bytes of header: 80 in all.
  const auto size = static_cast<std::int64_t>(GameExecutable().size());
  // Comparing whole lists also checks the order and fails on an extra object.
  EXPECT_EQ(parsed.Objects,
            (std::vector<JsonObject>{
                BeginObject(),
                FileObject("GAME.EXE", size),
                ExecutableObject(std::nullopt),
                FindObject({.Path = "GAME.EXE",
                            .Kind = "WAV",
                            .Extension = ".wav",
                            .Offset = static_cast<std::int64_t>(WaveOffset),
                            .Size = 16}),
                SavedObject("mus_0.wav", true,
                            {"GAME.EXE", static_cast<std::int64_t>(WaveOffset), "WAV"}),
                EndObject(0, {.Files = 1, .Finds = 1, .Saved = 1, .BytesSaved = 16}),
            }));
  // The copy must hold the 16 bytes found at offset 64 and nothing before them.
  EXPECT_EQ(dir.Read("mus_0.wav"), EmbeddedWave());
}

}  // namespace
}  // namespace zephran::testing
