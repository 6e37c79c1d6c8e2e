// The whole program from the command line to the saved file.
#include <gtest/gtest.h>

#include "support/byte_builder.h"
#include "support/e2e.h"

namespace zephran::testing {
namespace {

TEST(FirstFind, PipedYesSavesTheWaveAndTheTranscriptReadsLikeATerminalSession) {
  TempDir dir;
  // The RIFF length 8 counts what follows the first eight bytes, so the wave is 8 + 8 = 16 bytes
  // long. The four bytes of "junk" put it at offset 4, and "tail" behind it shows that the copy
  // stops at the wave's end.
  const auto wave = ByteBuilder().Ascii("RIFF").Le32(8).Ascii("WAVEdata").Build();
  dir.Write("GAME.DAT", ByteBuilder().Ascii("junk").Append(wave).Ascii("tail").Build());
  const RunResult run = RunProgram(dir.Path(), {"*.dat"}, "y\n");
  EXPECT_EQ(run.Output,
            "ZEPHRAN 5.0 beta 2\n"
            "GAME.DAT  \n"
            "\b-\b \n"
            "Найден Windows waveform digitized sound\n"
            "Размер: 16 (00000010h)\n"
            "Смещение от начала файла: 4 (00000004h)\n"
            "Изволите записать (Y/N/A/S)? y\n"
            "Пишем в файл: mus_0.wav\n"
            "\b\\\b \n");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(dir.Read("mus_0.wav"), wave);
}

}  // namespace
}  // namespace zephran::testing
