/*
 * Checks the text report line by line: hexadecimal numbers, the size and offset lines, titles in
 * both encodings, and the order in which ShowFind puts them together. Each test prints to a fake
 * console and compares the whole output, so a stray blank or line break fails too. The last test
 * calls one report several times for the same find, because the report remembers which lines it
 * has already shown until FindBegins starts a new find.
 */
#include "report/console_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/byte_builder.h"
#include "support/fakes.h"

namespace zephran::testing {
namespace {

// Values are padded to eight digits and negative ones shown as 32-bit two's complement: -196
// becomes 2^32 - 196 = FFFFFF3Ch. That makes -2147483648 and 2147483648 look alike. Nothing is cut
// off above 32 bits, so 2^32 + 7 gives the nine digits 100000007.
TEST(FormatHex32, WritesEightUpperCaseDigitsOfTheTwosComplement) {
  struct Row {
    std::int64_t Value;
    const char* Digits;
  };
  const Row rows[] = {
      {0, "00000000"},
      {1, "00000001"},
      {32768, "00008000"},
      {70536, "00011388"},
      {0xABCDEF, "00ABCDEF"},
      {2147483647, "7FFFFFFF"},
      {-1, "FFFFFFFF"},
      {-196, "FFFFFF3C"},
      {-2147483648LL, "80000000"},
      {2147483648LL, "80000000"},
      {4294967295LL, "FFFFFFFF"},
      // Beyond 32 bits: as many digits as the value needs.
      {4294967296LL, "100000000"},
      {4294967303LL, "100000007"},
      {5000000000LL, "12A05F200"},
      {0x123456789ABCLL, "123456789ABC"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Value);
    EXPECT_EQ(FormatHex32(row.Value), row.Digits);
  }
}

// Both numbers are 64-bit, so finds beyond 4 GiB print whole. A negative size keeps its sign in
// decimal while its hexadecimal form is the 32-bit pattern.
TEST(PrintSizeAndOffsetLines, WriteDecimalAndHexadecimal) {
  struct Row {
    std::int64_t Size;
    std::int64_t Start;
    const char* Lines;
  };
  const Row rows[] = {
      {1, 0, "Размер: 1 (00000001h)\nСмещение от начала файла: 0 (00000000h)\n"},
      {10008, 70536, "Размер: 10008 (00002718h)\nСмещение от начала файла: 70536 (00011388h)\n"},
      {-196, 2147483647,
       "Размер: -196 (FFFFFF3Ch)\nСмещение от начала файла: 2147483647 (7FFFFFFFh)\n"},
      {4294967303LL, 6000000000LL,
       "Размер: 4294967303 (100000007h)\n"
       "Смещение от начала файла: 6000000000 (165A0BC00h)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Lines);
    FakeRun fake;
    PrintSizeAndOffsetLines(fake.Con, row.Size, row.Start);
    EXPECT_EQ(fake.Con.Output, row.Lines);
  }
}

// The field is neither ended at a zero byte nor trimmed: zero, a, b, zero, c prints as a blank,
// ab, a blank and c. Carriage return, line feed, bell and backspace reach the console as they are,
// while escape turns into an arrow, so the [2J after it stays plain text. Letters are decoded from
// code page 866.
TEST(PrintTitleLine, WritesEveryByteOfTheFieldAsTheDosConsoleShowsIt) {
  struct Row {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    // NextLine breaks the line after the label, whose trailing blank stays.
    TitlePlacement Placement;
    std::string Line;
  };
  const Row rows[] = {
      {"plain", ByteBuilder().Text("Tune", 8).Build(), TitlePlacement::SameLine,
       "Название: Tune    \n"},
      {"twenty zero bytes", std::vector<std::uint8_t>(20), TitlePlacement::SameLine,
       "Название: " + std::string(20, ' ') + "\n"},
      {"bytes after a zero byte", ByteBuilder().U8(0).Ascii("ab").U8(0).Ascii("c").Build(),
       TitlePlacement::SameLine, "Название:  ab c\n"},
      {"carriage return and line feed act",
       ByteBuilder().Ascii("a").U8(13).Ascii("b").U8(10).Build(), TitlePlacement::SameLine,
       "Название: a\rb\n\n"},
      {"bell and backspace act", ByteBuilder().U8(7).U8(8).Build(), TitlePlacement::SameLine,
       "Название: \a\b\n"},
      {"escape shows as an arrow", ByteBuilder().U8(0x1B).Ascii("[2J").Build(),
       TitlePlacement::SameLine, "Название: ←[2J\n"},
      {"code page 866", ByteBuilder().U8(0x8F).U8(0xE0).U8(0xA8).U8(0xA2).U8(0xA5).U8(0xE2).Build(),
       TitlePlacement::SameLine, "Название: Привет\n"},
      {"next line", ByteBuilder().Text("Song", 6).Build(), TitlePlacement::NextLine,
       "Название: \nSong  \n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    FakeRun fake;
    // No encoding is given here, so this also fixes the default: bytes of code page 866.
    PrintTitleLine(fake.Con, FindTitle{row.Bytes, row.Placement});
    EXPECT_EQ(fake.Con.Output, row.Line);
  }
}

// Here the title must be valid UTF-8, and each byte that can't be shown becomes one question mark:
// C2 85 gives two, a lone D0 gives one. Unlike in a DOS title, carriage return and bell are
// replaced as well. The literals are split after a hexadecimal escape because a following b or c
// would be read as another digit of it.
TEST(PrintTitleLine, ShowsUtf8TitlesAsFileNamesAreShown) {
  struct Row {
    const char* Name;
    std::string Bytes;
    std::string Line;
  };
  // The row with control characters needs its length of 10 spelled out, as the text has a zero
  // byte before its last letter and would otherwise end there.
  const Row rows[] = {
      {"plain", "Tune", "Название: Tune\n"},
      {"Cyrillic and other scripts as stored", "Ночь \xE2\x99\xAA 夜", "Название: Ночь ♪ 夜\n"},
      {"control characters",
       std::string("a\x1B[2J\rb\x07\x00"
                   "c",
                   10),
       "Название: a?[2J?b??c\n"},
      {"a C1 control, each of its bytes",
       "a\xC2\x85"
       "b",
       "Название: a??b\n"},
      {"a byte that starts no character",
       "a\xFF"
       "b",
       "Название: a?b\n"},
      {"a sequence cut short", "a\xD0", "Название: a?\n"},
      {"an overlong form", "\xC0\xAF", "Название: ??\n"},
      {"a code page 866 byte is no UTF-8", "\x8F\xE0", "Название: ??\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    FakeRun fake;
    // The title takes bytes, so the string is copied over by its iterators, zero bytes included.
    PrintTitleLine(fake.Con, FindTitle{.Bytes = {row.Bytes.begin(), row.Bytes.end()},
                                       .Encoding = TitleEncoding::Utf8});
    EXPECT_EQ(fake.Con.Output, row.Line);
  }
}

TEST(ConsoleReportShowFind, WritesTheLinesInTheirOrderAndOnlyThoseGiven) {
  const std::vector<std::uint8_t> title = ByteBuilder().Text("Title", 20).Build();
  const std::string shownTitle = "Title" + std::string(15, ' ');  // zero bytes show as blanks
  struct Row {
    const char* Name;
    const char* Kind;
    const char* Channels;  // nullptr: no channel line
    // No value means no title line at all, which is not the same as a title on the next line.
    std::optional<TitlePlacement> Placement;
    std::int64_t Size;
    std::int64_t Start;
    std::string Lines;
  };
  const Row rows[] = {
      {"kind, size and offset", "Найден Windows waveform digitized sound", nullptr, std::nullopt,
       10008, 70536,
       "\nНайден Windows waveform digitized sound\n"
       "Размер: 10008 (00002718h)\n"
       "Смещение от начала файла: 70536 (00011388h)\n"},
      {"every line", "Найден MOD", "12", TitlePlacement::SameLine, 2000, 16,
       "\nНайден MOD\n"
       "Число каналов: 12\n"
       "Название: " +
           shownTitle +
           "\n"
           "Размер: 2000 (000007D0h)\n"
           "Смещение от начала файла: 16 (00000010h)\n"},
      {"title on the next line", "Найден STM", nullptr, TitlePlacement::NextLine, 1, 0,
       "\nНайден STM\n"
       "Название: \n" +
           shownTitle +
           "\n"
           "Размер: 1 (00000001h)\n"
           "Смещение от начала файла: 0 (00000000h)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Find report{.Kind = row.Kind, .Size = row.Size, .Start = row.Start};
    // A field is set only if the row gives it; one left unset must leave no line and no empty
    // label behind.
    if (row.Channels) report.Channels = row.Channels;
    if (row.Placement) report.Title = FindTitle{title, *row.Placement};
    FakeConsole con;
    // A new report is used for each row and FindBegins isn't called, so a fresh report must start
    // with the kind line by itself.
    ConsoleReport(con).ShowFind(report);
    EXPECT_EQ(con.Output, row.Lines);
  }
}

// A find shown as it becomes known (XM prints its kind and title before it has measured the
// module): each line once, in order; the next find starts from its first line again, also
// after one that was dropped half shown.
TEST(ConsoleReportShowFind, ShowsEachLineOnceAsTheFindBecomesKnown) {
  // The console and the report are shared by all the steps below, since what is tested is what the
  // report remembers between calls.
  FakeConsole con;
  ConsoleReport report(con);
  // The four-byte field holds two letters and two zero bytes, so the title line ends in two
  // blanks.
  const FindTitle title{ByteBuilder().Text("xm", 4).Build()};
  report.FindBegins();
  report.ShowFind({.Kind = "Найден XM"});
  EXPECT_EQ(con.Output, "\nНайден XM\n");
  // The caller passes the find as known so far, kind included, and only the new title line may
  // appear. The same call again must print nothing.
  report.ShowFind({.Kind = "Найден XM", .Title = title});
  report.ShowFind({.Kind = "Найден XM", .Title = title});
  EXPECT_EQ(con.Output, "\nНайден XM\nНазвание: xm  \n");
  // Size and offset come last and together; 336 is 150h.
  report.ShowFind({.Kind = "Найден XM", .Title = title, .Size = 336, .Start = 16});
  EXPECT_EQ(con.Output,
            "\nНайден XM\nНазвание: xm  \n"
            "Размер: 336 (00000150h)\nСмещение от начала файла: 16 (00000010h)\n");
  // Empties the console only. The report still holds its state from the finished find, which the
  // next FindBegins has to reset.
  con.Output.clear();
  report.FindBegins();
  report.ShowFind({.Kind = "Найден XM", .Title = title});  // dropped after its title
  // The XM find stopped before its size, and this call is what separates it from the next. The
  // MIDI kind line must appear, and no size line may be made up for the dropped find.
  report.FindBegins();
  report.ShowFind({.Kind = "Найден MIDI", .Size = 14, .Start = 0});
  EXPECT_EQ(con.Output,
            "\nНайден XM\nНазвание: xm  \n"
            "\nНайден MIDI\nРазмер: 14 (0000000Eh)\nСмещение от начала файла: 0 (00000000h)\n");
}

}  // namespace
}  // namespace zephran::testing
