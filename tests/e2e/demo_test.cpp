// The demo data file that the README runs holds one find of every kind, and all are saved.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/e2e.h"

namespace zephran::testing {
namespace {

TEST(DemoData, HoldsOneFindOfEveryKindAndSavesThemAll) {
  TempDir dir;
  const std::string command = std::string(ZEPHRAN_DEMO_BINARY) + " " + (dir / "DEMO.DAT").string();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const RunResult run = RunProgram(dir.Path(), {"DEMO.DAT"}, "a\n");
  EXPECT_EQ(run.ExitCode, 0);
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
  const std::vector<std::string> saved = {"DEMO.DAT",  "mus_0.wav", "mus_1.mod", "mus_10.xm",
                                          "mus_2.mod", "mus_3.mod", "mus_4.mod", "mus_5.s3m",
                                          "mus_6.stm", "mus_7.mtm", "mus_8.mid", "mus_9.voc"};
  EXPECT_EQ(dir.Names(), saved);
}

}  // namespace
}  // namespace zephran::testing
