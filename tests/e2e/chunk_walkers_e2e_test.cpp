// The walkers of extended modules, MIDI files and Creative Voice files, run by the real program.
#include <gtest/gtest.h>

#include <string>

#include "support/byte_builder.h"
#include "support/e2e.h"
#include "support/midi_fixture.h"
#include "support/voc_fixture.h"
#include "support/xm_fixture.h"

namespace zephran::testing {
namespace {

constexpr std::string_view Banner = "ZEPHRAN 5.0 beta 2\n";

// A title line of 20 title bytes: the text, then zero bytes, which show as blanks.
std::string TitleLine(std::string_view text, std::size_t zeroBytes) {
  return "Название: " + std::string(text) + std::string(zeroBytes, ' ') + "\n";
}

TEST(ChunkWalkers, FindsSavesAndReportsOneFindOfEachKind) {
  TempDir dir;
  const auto module = XmFixture{}.Build();  // 1,748 bytes
  const auto song = MidiFixture{}.Build();  // 330 bytes
  const auto sound = VocFixture{}.Build();  // 133 bytes
  dir.Write("GAME.DAT", ByteBuilder()
                            .Fill(100, 'x')
                            .Append(module)  // at 100
                            .Fill(50, 'x')
                            .Append(song)  // at 1,898
                            .Fill(50, 'x')
                            .Append(sound)  // at 2,278
                            .Fill(20, 'x')
                            .Build());
  const RunResult run = RunProgram(dir.Path(), {"*.dat"}, "y\ny\ny\n");
  const std::string transcript = std::string(Banner) + "GAME.DAT  \n" +
                                 "\b-\b \n"
                                 "Найден XM\n" +
                                 TitleLine("demo", 16) +
                                 "Размер: 1748 (000006D4h)\n"
                                 "Смещение от начала файла: 100 (00000064h)\n"
                                 "Изволите записать (Y/N/A/S)? y\n"
                                 "Пишем в файл: mus_0.xm\n"
                                 "\b\\\b \n"
                                 "Найден MIDI\n"
                                 "Размер: 330 (0000014Ah)\n"
                                 "Смещение от начала файла: 1898 (0000076Ah)\n"
                                 "Изволите записать (Y/N/A/S)? y\n"
                                 "Пишем в файл: mus_1.mid\n"
                                 "\b|\b \n"
                                 "Найден Creative Voice (VOC)\n"
                                 "Размер: 133 (00000085h)\n"
                                 "Смещение от начала файла: 2278 (000008E6h)\n"
                                 "Изволите записать (Y/N/A/S)? y\n"
                                 "Пишем в файл: mus_2.voc\n"
                                 "\b/\b \n";
  EXPECT_EQ(run.Output, transcript);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(dir.Read("mus_0.xm"), module);
  EXPECT_EQ(dir.Read("mus_1.mid"), song);
  EXPECT_EQ(dir.Read("mus_2.voc"), sound);
}

// "Extended Module: " in a program that loads modules, followed by bytes that are no module
// header: its walk falls short, and the scan goes on to the song behind it.
TEST(ChunkWalkers, AFalseModuleWhoseWalkFallsShortLeavesItsTwoLinesAndTheScanGoesOn) {
  TempDir dir;
  const auto loader = ByteBuilder()
                          .Ascii("Extended Module: ")
                          .Text("%s", 20)
                          .PadTo(60)
                          .Le32(0x00100000)  // header size: the first pattern far past the end
                          .Fill(6)
                          .Le16(1)  // one pattern
                          .Le16(0)  // no instrument
                          .Build();
  dir.Write("PLAYER.EXE",
            ByteBuilder().Append(loader).Fill(10, 'x').Append(MidiFixture{}.Build()).Build());
  const RunResult run = RunProgram(dir.Path(), {"*.exe"}, "n\n");
  const std::string transcript = std::string(Banner) + "PLAYER.EXE  \n" +
                                 "\b-\b \n"
                                 "Найден XM\n" +
                                 TitleLine("%s", 18) +
                                 "\b\\\b \n"
                                 "Найден MIDI\n"
                                 "Размер: 330 (0000014Ah)\n"
                                 "Смещение от начала файла: 84 (00000054h)\n"
                                 "Изволите записать (Y/N/A/S)? n\n"
                                 "\b|\b \n";
  EXPECT_EQ(run.Output, transcript);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"PLAYER.EXE"});
}

}  // namespace
}  // namespace zephran::testing
