// The report for scripts over the in-memory file system: faults that a real disk cannot be made
// to show on demand, and what the console is told to do with its own output.
#include "report/json_report.h"

#include <gtest/gtest.h>

#include "faults/fault_injection.h"
#include "report/json_objects.h"
#include "support/json_parse.h"
#include "support/mod_fixture.h"

namespace zephran::testing {
namespace {

const ModFixture Twilight{.Title = "twilight", .Tag = "6TZ "};

std::vector<JsonObject> Objects(const std::string& output) {
  const ParsedLines parsed = ParseJsonLines(output);
  EXPECT_EQ(parsed.Error, "") << output;
  return parsed.Objects;
}

// A copy that falls short, or the patch of a TWILIGHT ZONE copy that fails after it: the error
// names the output file and the saved copy is incomplete. A copy cut short is still patched,
// as far as the file takes it.
TEST(JsonReportSaves, AWriteThatFallsShortMakesTheCopyIncomplete) {
  const std::vector<std::uint8_t> module = Twilight.Build();
  struct Row {
    const char* Name;
    std::optional<std::int64_t> FullFrom;       // the output's room from the start
    std::optional<std::int64_t> FullFromPatch;  // the room once the patch is about to open
    int WriteErrors;
  };
  const Row rows[] = {
      {"all written and patched", std::nullopt, std::nullopt, 0},
      {"the disk full before the patch's offset", 1000, std::nullopt, 2},
      {"the disk full when the patch writes", std::nullopt, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    FaultyRun run;
    run.Memory.Add("GAME.DAT", module);
    run.Faults.OutputFullAt = row.FullFrom;
    run.Faults.BeforePatch = [&](const std::string&) {
      if (row.FullFromPatch) run.Faults.OutputFullAt = row.FullFromPatch;
    };
    run.Con.Answers = {"y"};
    EXPECT_EQ(run.Start({"GAME.DAT", "/JSON"}), 0);
    const auto size = static_cast<std::int64_t>(module.size());
    std::vector<JsonObject> expected = {BeginObject(), FileObject("GAME.DAT", size),
                                        FindObject({.Path = "GAME.DAT",
                                                    .Kind = "MOD",
                                                    .Extension = ".mod",
                                                    .Size = size,
                                                    .Title = "twilight",
                                                    .Channels = 6})};
    for (int k = 0; k < row.WriteErrors; ++k) {
      expected.push_back(ErrorObject("Ошибка записи", "mus_0.mod"));
    }
    const bool complete = row.WriteErrors == 0;
    expected.push_back(SavedObject("mus_0.mod", complete, {"GAME.DAT", 0, "MOD"}));
    expected.push_back(EndObject(0, {.Files = 1,
                                     .Finds = 1,
                                     .Saved = 1,
                                     .BytesSaved = complete ? size : 0,
                                     .Errors = row.WriteErrors}));
    EXPECT_EQ(Objects(run.Con.Output), expected);
  }
}

// Each save is judged on its own: a copy that falls short (which ends its file) leaves the next
// one complete.
TEST(JsonReportSaves, ACopyAfterAnIncompleteOneIsComplete) {
  const std::vector<std::uint8_t> module = ModFixture{.Title = "long"}.Build();
  const std::vector<std::uint8_t> wave = WaveOfSize(64);
  constexpr std::int64_t Room = 1000;  // of every output file
  ASSERT_GT(static_cast<std::int64_t>(module.size()), Room);
  FaultyRun run;
  run.Memory.Add("GAME.DAT", module);
  run.Memory.Add("NEXT.DAT", wave);
  run.Faults.OutputFullAt = Room;
  run.Con.Answers = {"y", "y"};
  EXPECT_EQ(run.Start({"*.DAT", "/JSON"}), 0);
  const auto moduleSize = static_cast<std::int64_t>(module.size());
  const auto waveSize = static_cast<std::int64_t>(wave.size());
  EXPECT_EQ(
      Objects(run.Con.Output),
      (std::vector<JsonObject>{
          BeginObject(),
          FileObject("GAME.DAT", moduleSize),
          FindObject({.Path = "GAME.DAT",
                      .Kind = "MOD",
                      .Extension = ".mod",
                      .Size = moduleSize,
                      .Title = "long"}),
          ErrorObject("Ошибка записи", "mus_0.mod"),
          SavedObject("mus_0.mod", false, {"GAME.DAT", 0, "MOD"}),
          FileObject("NEXT.DAT", waveSize),
          FindObject({.Path = "NEXT.DAT", .Kind = "WAV", .Extension = ".wav", .Size = waveSize}),
          SavedObject("mus_1.wav", true, {"NEXT.DAT", 0, "WAV"}),
          EndObject(0, {.Files = 2, .Finds = 2, .Saved = 2, .BytesSaved = waveSize, .Errors = 1}),
      }));
}

TEST(JsonReportConsole, TurnsTheConsoleToScriptOutputWithTheEndObjectForABreak) {
  FakeConsole con;
  const JsonReport report(con);
  EXPECT_TRUE(con.ScriptOutput);
  EXPECT_EQ(Objects(con.BreakText), std::vector<JsonObject>{EndObject(255, {})});
  EXPECT_EQ(con.Output, "");
}

// What a break would write follows the run: after each object it carries the totals so far,
// and once the run's own end object is written a break adds no second one.
TEST(JsonReportConsole, TheEndObjectForABreakCarriesTheTotalsSoFar) {
  FakeConsole con;
  JsonReport report(con);
  const auto breakLine = [&con] {
    const std::vector<JsonObject> objects = Objects(con.BreakText);
    return objects.size() == 1 ? objects[0] : JsonObject{};
  };
  report.FileBegins("GAME.DAT", 5000);
  EXPECT_EQ(breakLine(), EndObject(255, {.Files = 1}));
  report.ShowFind({.Name = "WAV", .Size = 1000, .Start = 40});
  EXPECT_EQ(breakLine(), EndObject(255, {.Files = 1, .Finds = 1}));
  report.SaveBegins("mus_0.wav");
  report.Saved("mus_0.wav");
  EXPECT_EQ(breakLine(), EndObject(255, {.Files = 1, .Finds = 1, .Saved = 1, .BytesSaved = 1000}));
  report.Failed(Failure::Critical);
  EXPECT_EQ(breakLine(),
            EndObject(255, {.Files = 1, .Finds = 1, .Saved = 1, .BytesSaved = 1000, .Errors = 1}));
  report.RunEnds(0);
  EXPECT_EQ(con.BreakText, "");
}

TEST(JsonReportConsole, AnswersAreReadWithoutEchoAndTheConsoleReportIsUntouched) {
  FaultyRun run;
  run.Memory.Add("GAME.DAT", Twilight.Build());
  run.Con.Answers = {"n"};
  EXPECT_EQ(run.Start({"GAME.DAT", "/json"}), 0);
  EXPECT_TRUE(run.Con.Answers.empty()) << "the answer was read";
  EXPECT_EQ(Objects(run.Con.Output).size(), 4u);  // begin, file, find, end: nothing saved

  FaultyRun console;
  console.Memory.Add("GAME.DAT", Twilight.Build());
  console.Con.Answers = {"n"};
  EXPECT_EQ(console.Start({"GAME.DAT"}), 0);
  EXPECT_FALSE(console.Con.ScriptOutput);
  EXPECT_NE(console.Con.Output.find("Изволите записать (Y/N/A/S)? n\n"), std::string::npos);
}

}  // namespace
}  // namespace zephran::testing
