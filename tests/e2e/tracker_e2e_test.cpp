// Tracker modules found, reported and saved by the real program.
#include <gtest/gtest.h>

#include "support/byte_builder.h"
#include "support/e2e.h"
#include "support/mtm_fixture.h"
#include "support/s3m_fixture.h"
#include "support/stm_fixture.h"

namespace zephran::testing {
namespace {

// The copies are numbered 0, 1, 2 across all three formats, and each takes the extension of its
// own format. The scan has to go on correctly behind each find: 10 + 2256 + 7 puts the S3M at
// 2273, and 2273 + 352 + 5 puts the MTM at 2630.
TEST(TrackerFinds, SavesAnStmAnS3mAndAnMtmFromOneFileByteForByte) {
  const auto stm = StmFixture{.Title = "stm tune"}.Build();
  const auto s3m = S3mFixture{.Title = "s3m tune"}.Build();
  const auto mtm = MtmFixture{.Title = "mtm tune"}.Build();
  // The expected report below repeats these sizes and the offsets built on them, so a fixture that
  // changes length stops the test here and not in a long text mismatch.
  ASSERT_EQ(stm.size(), 2256u);
  ASSERT_EQ(s3m.size(), 352u);
  ASSERT_EQ(mtm.size(), 1127u);
  TempDir dir;
  dir.Write("GAME.DAT", ByteBuilder()
                            .Fill(10, 'x')
                            .Append(stm)  // at 10
                            .Fill(7, 'x')
                            .Append(s3m)  // at 2273
                            .Fill(5, 'x')
                            .Append(mtm)  // at 2630
                            .Fill(9, 'x')
                            .Build());
  const RunResult run = RunProgram(dir.Path(), {"*.dat"}, "y\ny\ny\n");
  // The character between the backspaces moves on by one for each stretch of scanning, and the
  // last stretch ends at the end of the file without a find.
  EXPECT_EQ(run.Output,
            "ZEPHRAN 5.0 beta 2\n"
            "GAME.DAT  \n"
            "\b-\b \n"
            "Найден STM\n"
            "Название: \n"
            "stm tune            \n"
            "Размер: 2256 (000008D0h)\n"
            "Смещение от начала файла: 10 (0000000Ah)\n"
            "Изволите записать (Y/N/A/S)? y\n"
            "Пишем в файл: mus_0.stm\n"
            "\b\\\b \n"
            "Найден S3M\n"
            "Название: s3m tune                    \n"
            "Размер: 352 (00000160h)\n"
            "Смещение от начала файла: 2273 (000008E1h)\n"
            "Изволите записать (Y/N/A/S)? y\n"
            "Пишем в файл: mus_1.s3m\n"
            "\b|\b \n"
            "Найден MTM\n"
            "Название: mtm tune            \n"
            "Размер: 1127 (00000467h)\n"
            "Смещение от начала файла: 2630 (00000A46h)\n"
            "Изволите записать (Y/N/A/S)? y\n"
            "Пишем в файл: mus_2.mtm\n"
            "\b/\b \n");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(dir.Read("mus_0.stm"), stm);
  EXPECT_EQ(dir.Read("mus_1.s3m"), s3m);
  EXPECT_EQ(dir.Read("mus_2.mtm"), mtm);
}

TEST(TrackerFinds, HitDroppedByAShortHeaderReadLeavesTheRestOfTheFileScanned) {
  // An S3M whose only instrument header lies past the end of the file, then an MTM.
  ByteBuilder broken;
  const S3mFixture s3m{.Title = "broken"};
  // S3M parapointers count in units of 16 bytes, so 0xFFFF points to byte 1048560, far behind the
  // 352 + 1127 = 1479 bytes of this file.
  broken.Append(s3m.Build()).PutLe16At(s3m.ParapointerOffset(0), 0xFFFF);
  const auto mtm = MtmFixture{.Title = "after it"}.Build();
  TempDir dir;
  dir.Write("GAME.DAT", ByteBuilder().Append(broken.Build()).Append(mtm).Build());
  // One answer is enough, because the dropped S3M must not ask a question.
  const RunResult run = RunProgram(dir.Path(), {"*.dat", "/s3m", "/mtm"}, "n\n");
  // The S3M hit shows only as one more step of the progress character, with no line end before the
  // next step.
  EXPECT_EQ(run.Output,
            "ZEPHRAN 5.0 beta 2\n"
            "GAME.DAT  \n"
            "\b-\b \b\\\b \n"
            "Найден MTM\n"
            "Название: after it            \n"
            "Размер: 1127 (00000467h)\n"
            "Смещение от начала файла: 352 (00000160h)\n"
            "Изволите записать (Y/N/A/S)? n\n"
            "\b|\b \n");
  EXPECT_EQ(run.ExitCode, 0);
  // Neither the dropped hit nor the declined find may leave a file behind.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"GAME.DAT"});
}

}  // namespace
}  // namespace zephran::testing
