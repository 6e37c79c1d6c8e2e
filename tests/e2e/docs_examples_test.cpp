// The shell lines that README.md, docs/usage.md and the manual page give for masks and for
// scanning a tree, run by bash with the built program first on PATH.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "support/doc_examples.h"
#include "support/e2e.h"
#include "support/wav_fixture.h"

namespace zephran::testing {
namespace {

// The header lines of the files a run scanned, in order.
std::vector<std::string> ScannedFiles(const std::string& output,
                                      const std::vector<std::string>& names) {
  std::vector<std::string> scanned;
  for (std::size_t at = 0; at < output.size();) {
    const std::size_t end = output.find('\n', at);
    const std::string line = output.substr(at, end - at);
    for (const std::string& name : names) {
      if (line == name + "  ") scanned.push_back(name);
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return scanned;
}

TEST(DocsExamples, AnUnquotedMaskIsTheShellsAndKeepsCase) {
  TempDir dir;
  for (const char* name : {"DEMO.DAT", "GAME.DAT", "other.dat"}) dir.Write(name, BuildWave(0));
  const std::vector<std::string> names = {"DEMO.DAT", "GAME.DAT", "other.dat"};

  const ShellRun unquoted = RunShell(dir, "zephran *.dat");
  EXPECT_EQ(unquoted.ExitCode, 0) << unquoted.Output;
  EXPECT_EQ(ScannedFiles(unquoted.Output, names), std::vector<std::string>{"other.dat"});

  const ShellRun quoted = RunShell(dir, "zephran '*.dat'");
  EXPECT_EQ(quoted.ExitCode, 0) << quoted.Output;
  std::vector<std::string> all = ScannedFiles(quoted.Output, names);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, names);
}

TEST(DocsExamples, ASingleNameAlsoScansItsOtherSpellings) {
  TempDir dir;
  for (const char* name : {"GAME.DAT", "Game.Dat", "GAME.BIN"}) dir.Write(name, {});
  const ShellRun run = RunShell(dir, "zephran game.dat");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  std::vector<std::string> scanned = ScannedFiles(run.Output, {"GAME.DAT", "Game.Dat", "GAME.BIN"});
  std::sort(scanned.begin(), scanned.end());
  EXPECT_EQ(scanned, (std::vector<std::string>{"GAME.DAT", "Game.Dat"}));
}

TEST(DocsExamples, ThePerDirectoryRecipeSavesEveryFindOfATreeBesideItsFile) {
  TempDir dir;
  for (const char* folder : {"game", "game/a", "game/b", "game/b/sub", "game/c"}) {
    std::filesystem::create_directory(dir / folder);
  }
  for (const char* name :
       {"game/a/X.DAT", "game/a/y.dat", "game/b/sub/Z.DAT", "game/c/notes.txt"}) {
    dir.Write(name, BuildWave(4));
  }
  const ShellRun run = RunShell(dir, R"(
find game -type f -iname '*.dat' -printf '%h\0' | sort -zu |
  while IFS= read -r -d '' dir; do
    (cd "$dir" && echo a | zephran '*.dat')
  done)");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(run.Output.find("Перезаписать"), std::string::npos) << "no run met another's files";
  const std::vector<std::uint8_t> wave = BuildWave(4);
  for (const char* saved : {"game/a/mus_0.wav", "game/a/mus_1.wav", "game/b/sub/mus_0.wav"}) {
    SCOPED_TRACE(saved);
    EXPECT_EQ(dir.Read(saved), wave);
  }
  EXPECT_FALSE(dir.Read("game/c/mus_0.wav").has_value());
  EXPECT_FALSE(dir.Read("game/a/mus_2.wav").has_value());
}

// The lines of the first no-fill block of a manual page that holds `needle`, trailing spaces
// dropped.
std::string ManualBlockContaining(const char* page, std::string_view needle) {
  std::ifstream text(page);
  std::string block;
  bool inBlock = false;
  for (std::string line; std::getline(text, line);) {
    if (line == ".nf" || line == ".fi") {
      if (inBlock && block.find(needle) != std::string::npos) return block;
      inBlock = line == ".nf";
      block.clear();
    } else if (inBlock) {
      block += line + "\n";
    }
  }
  return "";
}

std::string WithoutTrailingSpaces(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// Both manual pages show the STM report of the demo data with its title on the line after the
// label; the program writes exactly those lines.
TEST(DocsExamples, TheManualPagesShowTheStmTitleWhereTheProgramWritesIt) {
  TempDir dir;
  const std::string make = std::string(ZEPHRAN_DEMO_BINARY) + " DEMO.DAT >/dev/null";
  ASSERT_EQ(RunShell(dir, make).ExitCode, 0);
  const std::string report = WithoutTrailingSpaces(RunShell(dir, "zephran DEMO.DAT /stm").Output);
  for (const char* page : {ZEPHRAN_MAN_PAGE_EN, ZEPHRAN_MAN_PAGE_RU}) {
    SCOPED_TRACE(page);
    const std::string shown = ManualBlockContaining(page, "Найден STM\nНазвание:\n");
    ASSERT_NE(shown, "");
    EXPECT_NE(report.find("\n" + shown), std::string::npos) << report << "\n" << shown;
  }
}

// The README names the two tests a plain run skips and the line that runs the large-file tests;
// that line, run in the build directory with the test list asked for, selects both of them.
TEST(DocsExamples, TheReadmeLineForTheLargeFileTestsSelectsThem) {
  const std::string block = CodeBlockContaining("README.md", "ZEPHRAN_LARGE_FILE_TESTS=1");
  ASSERT_NE(block, "");
  const std::string line = block.substr(0, block.find('\n'));
  const std::string program = ZEPHRAN_BINARY;
  const std::string build = program.substr(0, program.rfind('/'));
  TempDir dir;  // where "build" is the build directory of this test program
  const ShellRun run =
      RunShell(dir, "ln -s '" + build + "' build && " + line + " --gtest_list_tests");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find(
                "LargeFile.\n  FindsBeyondTwoAndFourGiBAreReportedAtTheirOffsetsAndSavedExactly"),
            std::string::npos)
      << run.Output;
  EXPECT_NE(run.Output.find("BeyondFourGiB.\n  FindsAreReportedAtTheirOffsetsAndSavedExactly"),
            std::string::npos)
      << run.Output;
  std::ifstream text(std::string(ZEPHRAN_SOURCE_DIR) + "/README.md");
  const std::string whole{std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>()};
  for (const char* skipped :
       {"LargeFile.FindsBeyondTwoAndFourGiBAreReportedAtTheirOffsetsAndSavedExactly",
        "FuzzRegressions.EveryKeptInputPasses"}) {
    EXPECT_NE(whole.find(skipped), std::string::npos) << skipped;
  }
}

// The README's run of /ALL on the second demo file, run beside a "build" that is this build
// directory, prints the kind lines the README shows.
TEST(DocsExamples, TheReadmeRunOnTheSecondDemoFileShowsWhatItPrints) {
  const std::string line = CodeBlockContaining("README.md", "zephran_demo_more demo/MORE.DAT");
  const std::string shown = CodeBlockContaining("README.md", "Найден Impulse Tracker (IT)\n");
  ASSERT_NE(line, "");
  ASSERT_NE(shown, "");
  const std::string program = ZEPHRAN_BINARY;
  const std::string build = program.substr(0, program.rfind('/'));
  TempDir dir;
  std::filesystem::create_directory(dir / "demo");
  const ShellRun run = RunShell(dir, "ln -s '" + build + "' build && " + line);
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(run.Output, shown) << "the README's example output of the run on the second demo file "
                                  "is not what the run prints: put the run's output there";
}

// BENCHMARKS.md holds one current set of figures, first, with its date, machine and load, and
// the older measurements below it as history.
TEST(DocsExamples, TheBenchmarksHaveOneCurrentDatedSetAndTheHistoryBelow) {
  std::ifstream text(std::string(ZEPHRAN_SOURCE_DIR) + "/BENCHMARKS.md");
  std::vector<std::string> sections;
  std::string current;
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("## ", 0) == 0) sections.push_back(line);
    if (sections.size() == 1) current += line + "\n";
  }
  EXPECT_EQ(sections, (std::vector<std::string>{"## Current figures", "## History"}));
  const std::regex date("20[0-9][0-9]-[01][0-9]-[0-3][0-9]");
  EXPECT_TRUE(std::regex_search(current, date)) << "no date";
  EXPECT_NE(current.find("Machine:"), std::string::npos);
  EXPECT_NE(current.find("Load:"), std::string::npos);
  EXPECT_NE(current.find("6.4 GiB"), std::string::npos) << "the inputs' disk need";
}

}  // namespace
}  // namespace zephran::testing
