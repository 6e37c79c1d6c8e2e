// The demo data file that the README runs holds one find of every kind, and all are saved.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <set>
#include <string>

#include "formats/kind_table.h"
#include "support/e2e.h"
#include "support/json_parse.h"

namespace zephran::testing {
namespace {

TEST(DemoData, HoldsOneFindOfEveryKindAndSavesThemAll) {
  TempDir dir;
  const std::string command = std::string(ZEPHRAN_DEMO_BINARY) + " " + (dir / "DEMO.DAT").string();
  const int status = std::system(command.c_str());
  // Without the demo file the later checks would mean nothing, so the test stops here.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The single answer "a" must serve for every find, as no further input follows.
  const RunResult run = RunProgram(dir.Path(), {"DEMO.DAT"}, "a\n");
  EXPECT_EQ(run.ExitCode, 0);
  // The first entry is the notice about an executable, not a find. The other eleven match the
  // eleven saved files, mus_0 to mus_10, with four of them modules saved as .mod.
  const char* kinds[] = {
      "ВНИМАНИЕ! Файл является EXEшником\n",
      "\nНайден Windows waveform digitized sound\n",
      "\nНайден стандартный MOD\n",
      "\nНайден MOD\nЧисло каналов: 6\n",
      "\nНайден MOD\nЧисло каналов: 12\n",
      "\nНайден MOD от TWILIGHT ZONE\nЧисло каналов: 4\n",
      "\nНайден S3M\n",
      "\nНайден STM\n",
      "\nНайден MTM\n",
      "\nНайден MIDI\n",
      "\nНайден Creative Voice (VOC)\n",
      "\nНайден XM\n",
  };
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    EXPECT_NE(run.Output.find(kind), std::string::npos);
  }
  // The names are in text order, so mus_10.xm stands before mus_2.mod. Comparing the whole list
  // also catches an extra find or a file that should not be there.
  const std::vector<std::string> saved = {"DEMO.DAT",  "mus_0.wav", "mus_1.mod", "mus_10.xm",
                                          "mus_2.mod", "mus_3.mod", "mus_4.mod", "mus_5.s3m",
                                          "mus_6.stm", "mus_7.mtm", "mus_8.mid", "mus_9.voc"};
  EXPECT_EQ(dir.Names(), saved);
}

// The second demo file holds one find of every kind of the kind table that only a switch
// searches, and a run with /ALL finds each, the default run none of them.
TEST(DemoData, TheSecondFileHoldsOneFindOfEveryKindSearchedOnRequest) {
  TempDir dir;
  const std::string command =
      std::string(ZEPHRAN_DEMO_MORE_BINARY) + " " + (dir / "MORE.DAT").string();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // A set, because several slots of the table may share one kind name, and such a kind is expected
  // only once.
  std::set<std::string> expected;
  for (std::size_t slot = DefaultSlotCount; slot < KindTable.size(); ++slot) {
    expected.insert(std::string(KindTable[slot].Name));
  }
  // JSON lines give each find's kind by its table name, so no report texts need to be matched
  // here.
  const RunResult all = RunProgram(dir.Path(), {"MORE.DAT", "/ALL", "/JSON"});
  const ParsedLines parsed = ParseJsonLines(all.Output);
  ASSERT_EQ(parsed.Error, "");
  // A multiset keeps repeats, so a kind found twice gives a count of 2 and fails the check below.
  std::multiset<std::string> found;
  for (const JsonObject& object : parsed.Objects) {
    if (object.at("type").Text == "find") found.insert(object.at("kind").Text);
  }
  for (const std::string& kind : expected) {
    EXPECT_EQ(found.count(kind), 1u)
        << "MORE.DAT holds no find of " << kind
        << ": add one to Builders() in tests/demo/make_demo_more.cpp, then its lines to the "
           "README's run on the second demo file";
  }
  // Once every expected kind has been counted exactly once, equal sizes leave no room for a find
  // of another kind.
  EXPECT_EQ(found.size(), expected.size()) << "a find of no kind searched on request";
  // The same file without /ALL must report nothing, which also shows that the filler and the finds
  // contain no chance match for a default kind.
  const RunResult plain = RunProgram(dir.Path(), {"MORE.DAT"});
  EXPECT_EQ(plain.Output.find("Найден"), std::string::npos) << plain.Output;
}

}  // namespace
}  // namespace zephran::testing
