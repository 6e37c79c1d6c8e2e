// Windows names end to end: the command line read as UTF-16 and split as Windows splits it,
// masks whose directory part ends in "\", and names outside the ANSI code page, each shown
// in UTF-8 in the file's header line.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/e2e.h"
#include "support/mod_fixture.h"

namespace zephran::testing {
namespace {

TEST(Win32Names, MasksAndNamedFilesReachTheScanAsTyped) {
  struct Row {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string Header;  // the header line of the one file scanned
  };
  const Row rows[] = {
      {"a directory part ending in a backslash", {"SUB\\*.dat"}, "SUB\\GAME.DAT  \n"},
      {"a directory part ending in a slash", {"SUB/*.DAT"}, "SUB/GAME.DAT  \n"},
      {"a Cyrillic mask and name", {"*.ДАТ"}, "МУЗЫКА.ДАТ  \n"},
      {"a name with blanks after a mask that matches nothing",
       {"*.none", "MY GAME.BIN"},
       "MY GAME.BIN  \n"},
  };
  const std::vector<std::uint8_t> module = ModFixture{.Title = "windows"}.Build();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    std::filesystem::create_directory(dir / "SUB");
    dir.Write("SUB/GAME.DAT", module);
    dir.Write("МУЗЫКА.ДАТ", module);
    dir.Write("MY GAME.BIN", module);
    const RunResult run = RunProgram(dir.Path(), row.Arguments, "n\n");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output.substr(0, run.Output.find('\n') + 1), "ZEPHRAN 5.0 beta 2\n");
    // Exactly one file was scanned, and its header line names it as the mask built it.
    EXPECT_NE(run.Output.find(row.Header), std::string::npos) << run.Output;
    const std::string found = "Найден стандартный MOD\n";
    const std::size_t first = run.Output.find(found);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(run.Output.find(found, first + 1), std::string::npos);
  }
}

}  // namespace
}  // namespace zephran::testing
