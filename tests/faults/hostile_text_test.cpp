// File names and title fields chosen to drive the terminal: nothing of them reaches the output
// as an escape sequence or a control byte other than BEL, BS, LF and CR.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "../../fuzz/oracles.h"
#include "faults/child_process.h"
#include "faults/fault_injection.h"
#include "support/e2e.h"
#include "support/mod_fixture.h"
#include "support/mtm_fixture.h"
#include "support/s3m_fixture.h"
#include "support/stm_fixture.h"
#include "support/text_count.h"
#include "support/xm_fixture.h"

namespace zephran::testing {
namespace {

using fuzzing::FindTerminalHazard;

// ESC with a colour sequence, CR and LF, bytes that are no UTF-8 (0xFF and a lone 0x9B, the CSI
// of an 8-bit terminal), the C1 control CSI in UTF-8 (C2 9B), and Cyrillic letters that stay.
const std::string HostileName =
    "\x1b[31mevil\r\n\xff\x9b\xc2\x9b"
    "2Jёж.dat";
const std::string HostileNameShown = "?[31mevil??????2Jёж.dat";

TEST(HostileFileName, IsShownWithEveryControlAndEveryByteThatIsNoUtf8AsAQuestionMark) {
  TempDir dir;
  dir.Write(HostileName, Filler(10));
  const RunResult run = RunProgram(dir.Path(), {"*.dat"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Output, "ZEPHRAN 5.0 beta 2\n" + HostileNameShown + "  \n\b-\b \n");
  EXPECT_EQ(FindTerminalHazard(run.Output), std::string::npos);
}

TEST(HostileFileName, IsShownSafelyWhenTheFileCannotBeOpened) {
  TempDir dir;
  dir.Write(HostileName, Filler(10));
  std::filesystem::permissions(dir / HostileName, std::filesystem::perms::none);
  std::filesystem::permissions(
      dir.Path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
      std::filesystem::perm_options::add);
  // The superuser can open any file; the program then runs as nobody.
  TempDir bin;
  ChildProcess program(dir.Path(), {"*.dat"}, RunAsNobodyIfSuperuser,
                       ProgramForEveryone(bin.Path()));
  program.CloseInput();
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(program.Output(),
            "ZEPHRAN 5.0 beta 2\n\aНе могу открыть файл " + HostileNameShown + "\n");
  EXPECT_EQ(FindTerminalHazard(program.Output()), std::string::npos);
}

// Every byte value, 0 to 255, in the title fields of modules of every kind that has a title.
TEST(HostileTitles, NoByteValueReachesTheOutputAsAnEscapeOrAControlOtherThanTheFour) {
  std::string allBytes;
  for (int byte = 0; byte < 256; ++byte) allBytes += static_cast<char>(byte);
  std::size_t next = 0;
  const auto take = [&](std::size_t width) {
    std::string title = allBytes.substr(next % 256, width);
    next += width;
    return title;
  };
  ByteBuilder game;
  int titled = 0;
  while (next < allBytes.size()) {
    game.Fill(64, '.').Append(ModFixture{.Title = take(20)}.Build());
    game.Fill(64, '.').Append(S3mFixture{.Title = take(28)}.Build());
    game.Fill(64, '.').Append(StmFixture{.Title = take(20)}.Build());
    game.Fill(64, '.').Append(MtmFixture{.Title = take(20)}.Build());
    game.Fill(64, '.').Append(XmFixture{.Title = take(20)}.Build());
    titled += 5;
  }
  game.Fill(64, '.');
  TempDir dir;
  dir.Write("GAME.DAT", game.Build());
  const RunResult run = RunProgram(dir.Path(), {"GAME.DAT"});
  EXPECT_EQ(run.ExitCode, 0);
  const std::size_t hazard = FindTerminalHazard(run.Output);
  EXPECT_EQ(hazard, std::string::npos) << "at output offset " << hazard;
  // Every module was reported with its title, ESC among them as the DOS glyph.
  EXPECT_EQ(CountOf(run.Output, "Название: "), static_cast<std::size_t>(titled));
  EXPECT_NE(run.Output.find("←"), std::string::npos);
  EXPECT_EQ(run.Output.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace zephran::testing
