// Names as the shell hands them over: an unquoted mask arrives expanded, with whatever else
// matched it (subfolders, FIFOs, links); a mask given to the program lists what links point to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/e2e.h"
#include "support/text_count.h"
#include "support/wav_fixture.h"

namespace zephran::testing {
namespace {

// A folder of two data files with a wave each, beside names that are no regular file.
struct GameFolder {
  GameFolder() {
    dir.Write("GAME.DAT", BuildWave(100));
    dir.Write("MUSIC.DAT", BuildWave(200));
    std::filesystem::create_directory(dir / "SAVES.DAT");
    mkfifo((dir / "PIPE.DAT").c_str(), 0600);
    std::filesystem::create_symlink("GONE.DAT", dir / "DANGLING.DAT");
    std::filesystem::create_directory_symlink("SAVES.DAT", dir / "FOLDER.DAT");
    std::filesystem::create_symlink("MUSIC.DAT", dir / "LINKED.DAT");
  }
  TempDir dir;
};

TEST(ShellNames, NamesOfSomethingThatIsNoRegularFileAreNeitherScannedNorCounted) {
  struct Row {
    const char* Name;
    std::vector<std::string> Arguments;
    std::size_t Finds;
  };
  const Row rows[] = {
      {"a subfolder among the names", {"GAME.DAT", "MUSIC.DAT", "SAVES.DAT"}, 2},
      {"a FIFO among the names", {"GAME.DAT", "PIPE.DAT", "MUSIC.DAT"}, 2},
      {"a dangling link among the names", {"GAME.DAT", "DANGLING.DAT", "MUSIC.DAT"}, 2},
      {"a link to a folder among the names", {"GAME.DAT", "FOLDER.DAT"}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    GameFolder folder;
    const RunResult result = RunProgram(folder.dir.Path(), row.Arguments);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(CountOf(result.Output, "Найден Windows waveform"), row.Finds);
    EXPECT_EQ(result.Output.find("SAVES.DAT  \n"), std::string::npos);
    EXPECT_EQ(result.Output.find("PIPE.DAT  \n"), std::string::npos);
  }
}

TEST(ShellNames, AMaskListsLinksToRegularFilesAndSkipsOtherLinks) {
  GameFolder folder;
  const RunResult result = RunProgram(folder.dir.Path(), {"*.DAT"});
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_NE(result.Output.find("LINKED.DAT  \n"), std::string::npos);
  for (const char* skipped : {"DANGLING.DAT", "FOLDER.DAT", "SAVES.DAT", "PIPE.DAT"}) {
    EXPECT_EQ(result.Output.find(std::string(skipped) + "  \n"), std::string::npos) << skipped;
  }
  EXPECT_EQ(CountOf(result.Output, "Найден Windows waveform"), 3u);
}

// A quoted mask in Cyrillic finds its names in either case, and "?" stands for one letter; a
// name that is no UTF-8 is matched byte by byte.
TEST(ShellNames, ACyrillicMaskMatchesNamesInEitherCaseLetterByLetter) {
  TempDir dir;
  const std::vector<std::string> names = {"привет.dat", "Ёлка.mod", "ёж.dat", "\x8f\x90.dat"};
  for (const std::string& name : names) dir.Write(name, BuildWave(10));
  struct Row {
    const char* Mask;
    std::vector<std::string> Scanned;
  };
  const Row rows[] = {
      {"ПРИВЕТ.DAT", {"привет.dat"}},
      {"ёлка.*", {"Ёлка.mod"}},
      {"??.dat", {"ёж.dat", "\x8f\x90.dat"}},  // two letters, and two bytes that are no UTF-8
      {"?.dat", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Mask);
    const RunResult run = RunProgram(dir.Path(), {row.Mask, "/XM"});
    std::vector<std::string> scanned;
    for (const std::string& name : names) {
      const std::string shown = name == "\x8f\x90.dat" ? "??.dat" : name;
      if (run.Output.find("\n" + shown + "  \n") != std::string::npos) scanned.push_back(name);
    }
    std::sort(scanned.begin(), scanned.end());
    std::vector<std::string> expected = row.Scanned;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(scanned, expected) << run.Output;
    EXPECT_EQ(run.ExitCode, row.Scanned.empty() ? 1 : 0);
  }
}

}  // namespace
}  // namespace zephran::testing
