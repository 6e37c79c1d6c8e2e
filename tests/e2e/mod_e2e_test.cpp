// ProTracker-family modules found, saved and patched by the real program.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/byte_builder.h"
#include "support/e2e.h"
#include "support/mod_fixture.h"

namespace zephran::testing {
namespace {

// The report's title line: all 20 bytes of the field, zero bytes shown as blanks.
std::string TitleLine(const std::string& title) {
  // The blank count is unsigned, so a title longer than 20 bytes would wrap it to a huge value and
  // std::string would throw; keep test titles within the field. "eight channels" has 14 bytes and
  // gets six blanks.
  return "Название: " + title + std::string(20 - title.size(), ' ') + "\n";
}

// A saved TWILIGHT ZONE copy: "CHN" after the channel digit, everything else as in the source.
std::vector<std::uint8_t> WithStandardTag(std::vector<std::uint8_t> module) {
  // The four-byte tag starts at offset 1080, so its digit stays and bytes 1081 to 1083 are
  // replaced: "6TZ " becomes "6CHN". copy_n checks no bounds, so the module must hold at least
  // 1084 bytes.
  std::copy_n("CHN", 3, module.begin() + 1081);
  return module;
}

// The expected sizes are 1084 bytes up to the end of the tag, 64 rows of four bytes per channel
// for each pattern, and the samples. Four channels give 1084 + 1024 + 32 = 2140, eight give 3164
// and six give 2652.
TEST(ModEndToEnd, EachTagIsFoundAndSavedAndTheTwilightZoneCopyIsPatched) {
  TempDir dir;
  const auto standard = ModFixture{.Title = "standard four"}.Build();
  const auto eight = ModFixture{.Title = "eight channels", .Tag = "8CHN"}.Build();
  const auto twilight = ModFixture{.Title = "twilight zone", .Tag = "6TZ "}.Build();
  // Ten patterns of 16 channels take 10 * 4096 bytes, and without samples the size is 1084 + 40960
  // = 42044.
  const auto sixteen = ModFixture{
      .Title = "sixteen channels",
      .Tag = "16CH",
      .OrderTable = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
      .SampleWords = {}}.Build();
  // One module of each tag, each found on a pass of its own.
  const auto game = ByteBuilder()
                        .Fill(7, 'x')
                        .Append(standard)
                        .Fill(13, 'x')
                        .Append(eight)
                        .Fill(13, 'x')
                        .Append(twilight)
                        .Fill(13, 'x')
                        .Append(sixteen)
                        .Ascii("tail")
                        .Build();
  // The padding fixes the expected offsets: 7, then 7 + 2140 + 13 = 2160, 2160 + 3164 + 13 = 5337
  // and 5337 + 2652 + 13 = 8002. Changing the size of one fixture moves the offsets of those after
  // it.
  dir.Write("GAME.DAT", game);

  // Four answers suffice for four finds, because no mus_ file exists yet and no overwrite question
  // comes up. The lower-case mask has to match GAME.DAT.
  const RunResult run = RunProgram(dir.Path(), {"*.dat"}, "y\ny\ny\ny\n");

  const std::string question = "Изволите записать (Y/N/A/S)? y\n";
  EXPECT_EQ(run.Output,
            "ZEPHRAN 5.0 beta 2\n"
            "GAME.DAT  \n"
            "\b-\b \n"
            "Найден стандартный MOD\n" +
                TitleLine("standard four") +
                "Размер: 2140 (0000085Ch)\n"
                "Смещение от начала файла: 7 (00000007h)\n" +
                question +
                "Пишем в файл: mus_0.mod\n"
                "\b\\\b \n"
                "Найден MOD\n"
                "Число каналов: 8\n" +
                TitleLine("eight channels") +
                "Размер: 3164 (00000C5Ch)\n"
                "Смещение от начала файла: 2160 (00000870h)\n" +
                question +
                "Пишем в файл: mus_1.mod\n"
                "\b|\b \n"
                "Найден MOD от TWILIGHT ZONE\n"
                "Число каналов: 6\n" +
                TitleLine("twilight zone") +
                "Размер: 2652 (00000A5Ch)\n"
                "Смещение от начала файла: 5337 (000014D9h)\n" +
                question +
                "Пишем в файл: mus_2.mod\n"
                "\b/\b \n"
                "Найден MOD\n"
                "Число каналов: 16\n" +
                TitleLine("sixteen channels") +
                "Размер: 42044 (0000A43Ch)\n"
                "Смещение от начала файла: 8002 (00001F42h)\n" +
                question +
                "Пишем в файл: mus_3.mod\n"
                "\b-\b\\\b \n");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(dir.Read("mus_0.mod"), standard);
  EXPECT_EQ(dir.Read("mus_1.mod"), eight);
  EXPECT_EQ(dir.Read("mus_2.mod"), WithStandardTag(twilight));
  EXPECT_EQ(dir.Read("mus_3.mod"), sixteen);
  // The patch belongs to the saved copy alone, so the scanned file must still hold "6TZ ".
  EXPECT_EQ(dir.Read("GAME.DAT"), game);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"GAME.DAT", "mus_0.mod", "mus_1.mod",
                                                   "mus_2.mod", "mus_3.mod"}));
}

// Both modules carry the tag that gets patched, so the refused save between them shows that the
// patch still reaches the find after it.
TEST(ModEndToEnd, DeclinedOverwriteKeepsTheOldFileAndTheNextFindIsPatchedUnderTheNextNumber) {
  TempDir dir;
  const auto first = ModFixture{.Title = "first", .Tag = "6TZ "}.Build();
  const auto second = ModFixture{.Title = "second", .Tag = "6TZ "}.Build();
  // The second module starts at 5 + 2652 + 3 = 2660, the offset expected in its report.
  dir.Write("GAME.DAT",
            ByteBuilder().Fill(5, 'x').Append(first).Fill(3, 'x').Append(second).Build());
  const std::vector<std::uint8_t> earlier = ToBytes("an earlier save");
  dir.Write("mus_0.mod", earlier);

  // In order: save the first find, refuse to overwrite mus_0.mod, save the second find.
  const RunResult run = RunProgram(dir.Path(), {"*.dat"}, "y\nn\ny\n");

  EXPECT_EQ(run.Output,
            "ZEPHRAN 5.0 beta 2\n"
            "GAME.DAT  \n"
            "\b-\b \n"
            "Найден MOD от TWILIGHT ZONE\n"
            "Число каналов: 6\n" +
                TitleLine("first") +
                "Размер: 2652 (00000A5Ch)\n"
                "Смещение от начала файла: 5 (00000005h)\n"
                "Изволите записать (Y/N/A/S)? y\n"
                "Пишем в файл: mus_0.mod\n"
                "\aФайл с таким именем уже существует. Перезаписать? (Y/N)\n"
                "n\n"
                "\b\\\b \n"
                "Найден MOD от TWILIGHT ZONE\n"
                "Число каналов: 6\n" +
                TitleLine("second") +
                "Размер: 2652 (00000A5Ch)\n"
                "Смещение от начала файла: 2660 (00000A64h)\n"
                "Изволите записать (Y/N/A/S)? y\n"
                "Пишем в файл: mus_1.mod\n"
                "\b|\b \n");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(dir.Read("mus_0.mod"), earlier);
  // A refused overwrite uses up its number, so the second find goes to mus_1.mod and mus_0.mod is
  // not asked about again.
  EXPECT_EQ(dir.Read("mus_1.mod"), WithStandardTag(second));
}

}  // namespace
}  // namespace zephran::testing
