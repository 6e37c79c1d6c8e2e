/*
 * Checks the steps from a mask to the list of files to scan. SplitMask cuts the mask into a
 * directory prefix and a name pattern, MatchesDosPattern decides whether one name fits a pattern,
 * ListMatchingFiles gives the paths of the regular files that fit a whole mask, and AppendNewPaths
 * adds further paths without repeats. The tests are tables of cases, and those of
 * ListMatchingFiles share one fixture with files in memory.
 */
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
  // The pattern must cover the whole name, and "*" may stand for nothing, so a match can need a
  // second try. For "*ab" against "aab" an empty star fails at the second "a"; a star that takes
  // the first "a" succeeds. "a*b*c" fails on "aXbYcZ" because of the "Z" left over. The names "."
  // and ".." match not even "*", though ".hidden" does.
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

// Names in UTF-8 are compared character by character, Cyrillic letters folding as the Russian
// code page's country tables folded them; where the pattern or the name is no UTF-8, byte by
// byte with ASCII folding alone.
TEST(MatchesDosPattern, FoldsCyrillicAndCountsCharactersInUtf8NamesAndBytesElsewhere) {
  struct Row {
    const char* Why;
    std::string Pattern;
    std::string Name;
    bool Matches;
  };
  // Spelled as bytes, since the letters themselves would be UTF-8 here. 0x8F cannot begin a UTF-8
  // character, so a name that starts with it is compared by bytes.
  const std::string cp866Privet = "\x8f\x90\x88\x82\x85\x92";  // "ПРИВЕТ" in code page 866
  const Row rows[] = {
      {"Latin, upper against lower", "GAME.DAT", "game.dat", true},
      {"Cyrillic, upper against lower", "ПРИВЕТ.DAT", "привет.dat", true},
      {"Cyrillic, lower against upper", "привет.*", "ПРИВЕТ", true},
      {"every letter of the alphabet", "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ",
       "абвгдежзийклмнопрстуфхцчшщъыьэюя", true},
      {"Ё and ё", "ЁЛКА.MOD", "ёлка.mod", true},
      {"ё is not е", "ЕЛКА.MOD", "ёлка.mod", false},
      {"Ё is not Е", "ёлка.mod", "ЕЛКА.MOD", false},
      {"letters beyond the code page keep their case", "Ѣ", "ѣ", false},
      {"Latin look-alikes are other letters", "CAT", "САТ", false},  // Cyrillic С, А, Т
      {"? is one Cyrillic letter", "?.dat", "ж.dat", true},
      {"? is not half of one", "??.dat", "ж.dat", false},
      {"? is one letter of four bytes", "?", "\xf0\x9f\x8e\xb5", true},
      {"* runs over Cyrillic", "*ВЕТ*", "при-вет.mod", true},
      {"mixed scripts and cases", "Музыка_?1.*", "мУЗЫКА_x1.s3m", true},
      {"mixed, one letter short", "Музыка_??.*", "мУЗЫКА_1.s3m", false},
      {"an invalid name: bytes, ASCII folding only", "*.DAT", cp866Privet + ".dat", true},
      {"an invalid name is not folded as Cyrillic", cp866Privet, "\xaf\xe0\xa8\xa2\xa5\xe2", false},
      {"an invalid name: ? is one byte", "??????.DAT", cp866Privet + ".dat", true},
      {"a UTF-8 pattern against an invalid name: bytes", "?.dat", "\xd0.dat", true},
      {"an invalid pattern against a UTF-8 name: bytes", "\xff?.dat", "\xffж.dat", false},
      {"an invalid pattern, bytes counted", "\xff??.dat", "\xffж.dat", true},
      {"a lone continuation byte", "*", "\x80", true},
      {"an overlong form is no UTF-8", "?", "\xc0\xaf", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Why);
    EXPECT_EQ(MatchesDosPattern(row.Pattern, row.Name), row.Matches);
  }
}

TEST(SplitMask, DirectoryIsEverythingUpToTheLastSlash) {
  struct Row {
    const char* Mask;
    const char* Directory;
    const char* Name;
  };
  // The prefix keeps its separator, so prefix and pattern joined give the mask again, and a found
  // name can follow the prefix directly. Without a separator the prefix is empty, not "./".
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
    // Fits "*.dat" by name, but must be left out because it is a directory.
    Files.Add("SUB.DAT", {}).IsDirectory = true;
    Files.Add("notes.txt", {});
    // Cannot be read, yet is listed: the listing goes by name and kind and leaves a failure to
    // open to a later step.
    Files.Add("LOCKED.DAT", {}).Readable = false;
    // Lies in another directory; a mask without a prefix must not descend to it.
    Files.Add("sub/C.DAT", {});
  }
  MemoryFileSystem Files;
};

TEST_F(ListMatchingFilesTest, ListsRegularMatchesInDirectoryOrder) {
  struct Row {
    const char* Mask;
    std::vector<std::string> Paths;
  };
  // The expected order is neither kind of sorted order: sorting by bytes would put LOCKED.DAT
  // before a.dat, and sorting without case would put a.dat first. An empty name pattern or a
  // missing directory gives an empty list.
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
  // C.DAT comes twice and is added once, so each path is checked against the list as it grows, not
  // only as it was at the start. "./A.DAT" differs from "A.DAT" as text and is added.
  const std::vector<std::string> extra = {"C.DAT", "A.DAT", "C.DAT", "./A.DAT", "D.DAT"};
  AppendNewPaths(list, extra);
  EXPECT_EQ(list, (std::vector<std::string>{"B.DAT", "A.DAT", "C.DAT", "./A.DAT", "D.DAT"}));
}

}  // namespace
}  // namespace zephran::testing
