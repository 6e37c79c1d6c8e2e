// "/STRICT" on the real program: hits whose headers no real file has are dropped without a
// line, real finds are reported and saved as without it.
#include <gtest/gtest.h>

#include <string>

#include "support/byte_builder.h"
#include "support/e2e.h"
#include "support/mod_fixture.h"
#include "support/mtm_fixture.h"
#include "support/text_count.h"
#include "support/xm_fixture.h"

namespace zephran::testing {
namespace {

// A real module, an MTM whose version byte no tracker wrote and an XM of no channels, each of
// which the default checks accept.
struct Game {
  std::vector<std::uint8_t> Mod = ModFixture{.Title = "real tune"}.Build();
  std::vector<std::uint8_t> File =
      ByteBuilder()
          .Fill(16, 'x')
          .Append(Mod)
          .Append(
              ByteBuilder().Append(MtmFixture{.Title = "bogus"}.Build()).PutU8At(3, 0x30).Build())
          .Append(ByteBuilder()
                      .Append(XmFixture{.Title = "bogus"}.Build())
                      .PutLe16At(68, 0)  // channels
                      .Build())
          .Build();
};

TEST(StrictRun, DropsTheBogusHitsWithoutALineAndSavesTheRealFind) {
  const Game game;
  TempDir dir;
  dir.Write("GAME.DAT", game.File);

  const RunResult plain = RunProgram(dir.Path(), {"*.dat"}, "n\nn\nn\n");
  EXPECT_EQ(CountOf(plain.Output, "Найден стандартный MOD\n"), 1u);
  EXPECT_EQ(CountOf(plain.Output, "Найден MTM\n"), 1u);
  EXPECT_EQ(CountOf(plain.Output, "Найден XM\n"), 1u);

  const RunResult strict = RunProgram(dir.Path(), {"*.dat", "/STRICT"}, "y\n");
  EXPECT_EQ(strict.ExitCode, 0);
  EXPECT_EQ(CountOf(strict.Output, "Найден"), 1u);
  EXPECT_EQ(CountOf(strict.Output, "Название: "), 1u);  // nothing of the XM either
  EXPECT_EQ(CountOf(strict.Output, "Найден стандартный MOD\nНазвание: real tune"), 1u);
  EXPECT_EQ(CountOf(strict.Output, "Пишем в файл: mus_0.mod\n"), 1u);
  EXPECT_EQ(dir.Read("mus_0.mod"), game.Mod);
}

TEST(StrictRun, ShowsAnXmThatHoldsUpWithAllItsLinesAtOnce) {
  const auto module = XmFixture{.Title = "real xm"}.Build();
  const auto file = ByteBuilder().Fill(3, 'x').Append(module).Build();
  TempDir plainDir;
  TempDir strictDir;
  plainDir.Write("GAME.DAT", file);
  strictDir.Write("GAME.DAT", file);
  const RunResult plain = RunProgram(plainDir.Path(), {"*.dat", "/xm"}, "y\n");
  const RunResult strict = RunProgram(strictDir.Path(), {"*.dat", "/xm", "/strict"}, "y\n");
  // The same report and save: only the time at which the lines appear differs.
  EXPECT_EQ(strict.Output, plain.Output);
  EXPECT_EQ(CountOf(strict.Output, "Найден XM\nНазвание: real xm"), 1u);
  EXPECT_EQ(strictDir.Read("mus_0.xm"), module);
}

}  // namespace
}  // namespace zephran::testing
