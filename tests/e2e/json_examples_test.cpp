// The jq and shell examples of the report for scripts, taken from README.md and docs/usage.md
// and run by bash on files built here: each must give exactly what its document says it gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "faults/fault_injection.h"
#include "support/byte_builder.h"
#include "support/doc_examples.h"
#include "support/e2e.h"
#include "support/mod_fixture.h"

namespace zephran::testing {
namespace {

namespace fs = std::filesystem;

// Lines of a text, sorted: several files are listed in directory order.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// GAME.DAT holds a small module, a wave and a module of more than 100,000 bytes; OTHER.DAT a
// wave; the third file's name is no UTF-8.
struct ExampleFiles {
  std::vector<std::uint8_t> SmallMod = ModFixture{.Title = "tune"}.Build();
  std::vector<std::uint8_t> Wave = WaveOfSize(20);
  std::vector<std::uint8_t> BigMod = ModFixture{.Title = "big", .SampleWords = {60000}}.Build();
  std::int64_t WaveAt() const { return static_cast<std::int64_t>(SmallMod.size()); }
  std::int64_t BigModAt() const { return WaveAt() + static_cast<std::int64_t>(Wave.size()); }

  void WriteTo(const TempDir& dir) const {
    dir.Write("GAME.DAT", ByteBuilder().Append(SmallMod).Append(Wave).Append(BigMod).Build());
    dir.Write("\xff.dat", WaveOfSize(30));
  }
};

TEST(JsonExamples, EveryJqLineOfTheReadmeGivesWhatItSays) {
  const ExampleFiles files;
  const std::string small = std::to_string(files.SmallMod.size());
  const std::string big = std::to_string(files.BigMod.size());
  const std::string waveAt = std::to_string(files.WaveAt());
  const std::string bigAt = std::to_string(files.BigModAt());
  struct Row {
    const char* Shows;  // a part of the line that tells it apart
    std::vector<std::string> Lines;
  };
  const Row rows[] = {
      {"@tsv",
       {"/y5kYXQ=\tWAV\t0\t30\t",  // 0xFF ".dat" is no UTF-8
        "GAME.DAT\tMOD\t" + bigAt + "\t" + big + "\tbig", "GAME.DAT\tMOD\t0\t" + small + "\ttune",
        "GAME.DAT\tWAV\t" + waveAt + "\t20\t"}},
      {"files,", {"2 files, 4 finds, exit 0"}},
  };
  std::ifstream readme(fs::path(ZEPHRAN_SOURCE_DIR) / "README.md");
  int tested = 0;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("zephran ", 0) != 0 || line.find("| jq ") == std::string::npos) continue;
    SCOPED_TRACE(line);
    const Row* row = nullptr;
    for (const Row& candidate : rows) {
      if (line.find(candidate.Shows) != std::string::npos) row = &candidate;
    }
    ASSERT_NE(row, nullptr) << "a jq line of the README that no row of this test knows";
    TempDir dir;
    files.WriteTo(dir);
    const ShellRun run = RunShell(dir, line);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    std::vector<std::string> expected = row->Lines;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedLines(run.Output), expected);
    ++tested;
  }
  EXPECT_EQ(tested, static_cast<int>(std::size(rows))) << "each row is a line of the README";
}

// Each example of the usage guide, found by a part of it, run in a directory of files, with
// what it prints and the files it leaves.
TEST(JsonExamples, TheUsageGuidesExamplesDoWhatTheGuideSays) {
  const ExampleFiles files;
  const std::string small = std::to_string(files.SmallMod.size());
  const std::string big = std::to_string(files.BigMod.size());
  const std::string bothMods = std::to_string(files.SmallMod.size() + files.BigMod.size());
  struct Row {
    const char* Shows;
    std::vector<std::string> Lines;
    std::vector<std::string> Names;  // the files left beside the three of ExampleFiles
  };
  const Row rows[] = {
      {"@tsv",
       {"/y5kYXQ=\tWAV\t0\t30\t",
        "GAME.DAT\tMOD\t" + std::to_string(files.BigModAt()) + "\t" + big + "\tbig",
        "GAME.DAT\tMOD\t0\t" + small + "\ttune",
        "GAME.DAT\tWAV\t" + std::to_string(files.WaveAt()) + "\t20\t"},
       {}},
      {"group_by(.kind)", {"MOD\t" + bothMods, "WAV\t50", "2 files, 4 finds"}, {}},
      {"echo a | zephran '*.dat' /MOD", {"mus_0.mod", "mus_1.mod"}, {"mus_0.mod", "mus_1.mod"}},
      // mus_0.mod is there before the run: the question about it is answered no, so the small
      // module goes nowhere, and the big one is too big.
      {"coproc", {"saved 0 of 4 finds, 0 bytes"}, {"mus_0.mod"}},
      {"dd if=GAME.DAT",
       {},
       {"cut_0.mod", "cut_" + std::to_string(files.BigModAt()) + ".mod",
        "cut_" + std::to_string(files.WaveAt()) + ".wav"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Shows);
    const std::string example = CodeBlockContaining("docs/usage.md", row.Shows);
    ASSERT_NE(example, "") << "the usage guide lost the example";
    TempDir dir;
    files.WriteTo(dir);
    const bool coproc = example.find("coproc") != std::string::npos;
    if (coproc) dir.Write("mus_0.mod", {});
    const ShellRun run = RunShell(dir, example);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    std::vector<std::string> expected = row.Lines;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedLines(run.Output), expected);
    std::vector<std::string> names = {"GAME.DAT", "\xff.dat"};
    names.insert(names.end(), row.Names.begin(), row.Names.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.Names(), names);
    if (coproc) {
      EXPECT_EQ(dir.Read("mus_0.mod"), std::vector<std::uint8_t>{}) << "overwritten";
    }
  }
}

// What the examples save and cut out is the bytes of the finds.
TEST(JsonExamples, TheFindsCutOutWithDdAreTheFilesThatWereStored) {
  const ExampleFiles files;
  TempDir dir;
  files.WriteTo(dir);
  const ShellRun run = RunShell(dir, CodeBlockContaining("docs/usage.md", "dd if=GAME.DAT"));
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(dir.Read("cut_0.mod"), files.SmallMod);
  EXPECT_EQ(dir.Read("cut_" + std::to_string(files.WaveAt()) + ".wav"), files.Wave);
  EXPECT_EQ(dir.Read("cut_" + std::to_string(files.BigModAt()) + ".mod"), files.BigMod);
}

}  // namespace
}  // namespace zephran::testing
