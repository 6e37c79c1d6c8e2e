#include "run/file_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.h"

namespace zephran::testing {
namespace {

TEST(MatchesDosPattern, MatchesTheWayTheDosDirectorySearchDoes) {
  struct Row {
    const char* Pattern;
    const char* Name;
    bool Matches;
  };
  const Row rows[] = {
      {"*.dat", "GAME.DAT", true},
      {"*.DAT", "game.dat", true},
      {"GaMe.DaT", "gAmE.dAt", true},
      {"*.dat", "GAME.DATA", false},
      {"*.dat", "GAME.DA", false},
      {"*.dat", "A.B.DAT", true},  // "*" runs over dots
      {"*", "GAME.DAT", true},
      {"*", "NODOT", true},
      {"*", ".hidden", true},
      {"*.*", "NODOT", true},  // ".*" at the end also takes a name without a dot
      {"*.*", "A.B", true},
      {"GAME.*", "GAME", true},
      {"GAME.*", "GAME.X.Y", true},
      {"GAME.*", "GAMES", false},
      {"GAME.*", "GAMEX.Y", false},
      {"*.dat", "", false},
      {"?.DAT", "A.DAT", true},
      {"?.DAT", "AB.DAT", false},
      {"?.DAT", ".DAT", false},  // "?" needs exactly one character
      {"G?ME.DAT", "GAME.DAT", true},
      {"*x", "xxxx", true},
      {"*ab", "aab", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbYcZ", false},
      {"**", "A", true},
      {"[a]", "a", false},  // brackets are plain characters
      {"[a]", "[A]", true},
      {"ж", "Ж", false},  // case folding is ASCII only
      {"?", "ж", false},  // "?" is one byte, and a Cyrillic letter is two
      {"??", "ж", true},
      {"*", ".", false},
      {"*", "..", false},
      {"*.*", "..", false},
      {"", "GAME.DAT", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.Pattern) + " vs " + row.Name);
    EXPECT_EQ(MatchesDosPattern(row.Pattern, row.Name), row.Matches);
  }
}

TEST(SplitMask, DirectoryIsEverythingUpToTheLastSlash) {
  struct Row {
    const char* Mask;
    const char* Directory;
    const char* Name;
  };
  const Row rows[] = {
      {"*.dat", "", "*.dat"},
      {"games/*.dat", "games/", "*.dat"},
      {"/abs/dir/x?", "/abs/dir/", "x?"},
      {"dir/", "dir/", ""},
      {"/", "/", ""},
      {"./GAME.DAT", "./", "GAME.DAT"},
#ifdef _WIN32
      // Windows separates at "\\" and "/" alike, and after a drive's colon.
      {"c:\\demos\\*.*", "c:\\demos\\", "*.*"},
      {"c:*.dat", "c:", "*.dat"},
      {"a\\b/c\\*.dat", "a\\b/c\\", "*.dat"},
#else
      {"c:\\demos\\*.*", "", "c:\\demos\\*.*"},  // backslash and colon are name characters
      {"c:*.dat", "", "c:*.dat"},
#endif
      {"", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Mask);
    const MaskParts parts = SplitMask(row.Mask);
    EXPECT_EQ(parts.DirectoryPrefix, row.Directory);
    EXPECT_EQ(parts.NamePattern, row.Name);
  }
}

class ListMatchingFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Added in this order, which the fake returns as its directory order.
    Files.Add("B.DAT", {});
    Files.Add("a.dat", {});
    Files.Add("SUB.DAT", {}).IsDirectory = true;
    Files.Add("notes.txt", {});
    Files.Add("LOCKED.DAT", {}).Readable = false;
    Files.Add("sub/C.DAT", {});
  }
  MemoryFileSystem Files;
};

TEST_F(ListMatchingFilesTest, ListsRegularMatchesInDirectoryOrder) {
  struct Row {
    const char* Mask;
    std::vector<std::string> Paths;
  };
  const Row rows[] = {
      {"*.dat", {"B.DAT", "a.dat", "LOCKED.DAT"}},
      {"*.*", {"B.DAT", "a.dat", "notes.txt", "LOCKED.DAT"}},
      {"?.DAT", {"B.DAT", "a.dat"}},
      {"sub/*.DAT", {"sub/C.DAT"}},
      {"sub/", {}},
      {"missing/*.dat", {}},
      {"*.mod", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Mask);
    EXPECT_EQ(ListMatchingFiles(Files, row.Mask), row.Paths);
  }
}

TEST(AppendNewPaths, AddsEachPathNotYetListedInOrder) {
  std::vector<std::string> list = {"B.DAT", "A.DAT"};
  const std::vector<std::string> extra = {"C.DAT", "A.DAT", "C.DAT", "./A.DAT", "D.DAT"};
  AppendNewPaths(list, extra);
  EXPECT_EQ(list, (std::vector<std::string>{"B.DAT", "A.DAT", "C.DAT", "./A.DAT", "D.DAT"}));
}

}  // namespace
}  // namespace zephran::testing
