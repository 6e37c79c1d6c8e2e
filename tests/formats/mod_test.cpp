/*
 * Checks how MOD modules are recognised, measured, reported and saved. The first tests call
 * ModChannelCount and MeasureMod directly on table rows. Most of the others build module bytes
 * with ModFixture, open them in a FakeRun, run one recogniser at a hit offset, and then compare
 * the console text, the scan cursor or the in-memory files. Console answers, the save-all flag and
 * the output counter steer that call, so they are set before RunRecogniser. The last tests patch a
 * saved copy without a scan and look up recognisers in KindTable.
 */
#include "formats/mod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "extract/saved_copy_patch.h"
#include "formats/kind_table.h"
#include "support/byte_builder.h"
#include "support/fakes.h"
#include "support/mod_fixture.h"
#include "support/recognise.h"

namespace zephran::testing {
namespace {

// More room than a module can need (the largest is 5,112,830 bytes), so rows that use it test the
// size sum and not the fit.
constexpr std::int64_t AnyRoom = std::int64_t{1} << 40;
constexpr std::size_t Junk = 100;  // bytes of filler before an embedded module

// Where each recogniser's signature begins inside the module.
constexpr std::int64_t TagHit = 1080;    // "M.K." and "10CH".."16CH": the whole tag
constexpr std::int64_t DigitHit = 1081;  // "CHN" and "TZ ": the tag after its digit

// `at` must be below ModOrderTableLength, since the array index is unchecked. OrderTableWith(127,
// 63) sets the last entry, which makes a module of 64 patterns because pattern numbers start at 0.
std::array<std::uint8_t, ModOrderTableLength> OrderTableWith(std::size_t at, std::uint8_t entry) {
  std::array<std::uint8_t, ModOrderTableLength> table{};
  table[at] = entry;
  return table;
}

// Counts are in 16-bit words, so 0x8000 stands for 65,536 bytes. Index 30 is the last of the 31
// sample records.
std::array<std::uint16_t, ModSampleCount> SampleWordsWith(std::size_t at, std::uint16_t words) {
  std::array<std::uint16_t, ModSampleCount> lengths{};
  lengths[at] = words;
  return lengths;
}

// The module with `Junk` filler bytes before it; the file ends where the module does.
std::vector<std::uint8_t> Embedded(const std::vector<std::uint8_t>& module) {
  // Offsets inside the module grow by 100 in the file: the tag at 1080 is hit at 1180, and the
  // reports give 100 (64h) as the start.
  return ByteBuilder().Fill(Junk, 'x').Append(module).Build();
}

// The saved copy of a TWILIGHT ZONE module: "CHN" after the channel digit, all else unchanged.
std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> module) {
  // The module comes in by value, so the caller keeps the unpatched bytes to compare with. "6TZ "
  // becomes "6CHN": the digit stays and three bytes are replaced.
  std::copy_n("CHN", 3, module.begin() + TwilightZonePatchOffset);
  return module;
}

// The report's title line: all 20 bytes of the field, zero bytes shown as blanks.
std::string TitleLine(const std::string& title) {
  // The title may have at most 20 bytes. The subtraction is unsigned, so a longer one would ask
  // for an enormous run of blanks and throw.
  return "Название: " + title + std::string(20 - title.size(), ' ') + "\n";
}

// The scanned file behind FakeRun::Open, for planting faults.
MemoryFileData& SourceData(FakeRun& fake) {
  // Works only after FakeRun::Open has added the source under this name. The reference leads to
  // the stored file itself, so a hook set through it acts on later reads.
  for (auto& [path, data] : fake.Files.Entries) {
    if (path == "SOURCE.DAT") return *data;
  }
  throw std::logic_error("no file opened");
}

// The eight hexadecimal digits of the size line.
std::string HexOf(std::int64_t value) {
  // Eight digits and the terminating zero. 2140 comes out as 0000085C; a value above FFFFFFFFh
  // would lose its last digits.
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08llX", static_cast<unsigned long long>(value));
  return digits;
}

// ---- The pure part ----

struct ChannelCase {
  const char* Name;
  ModTag Tag;
  // The character that carries the count: the one before "CHN" or "TZ ", or the second digit of
  // "10CH".."16CH", where '6' means 16. The M.K. row passes 0 because that tag names no digit.
  char ChannelChar;
  std::optional<int> Expected;
};

TEST(ModChannelCount, DigitTagsTakeOneToNineAndTheChTagsTenToSixteen) {
  // '0' and ':' are the direct neighbours of the accepted range '1' to '9', so a bound that is off
  // by one fails here. The same '0' is valid for OneDigitCh, where it means ten channels.
  const ChannelCase cases[] = {
      {"M.K. is always four channels", ModTag::MK, 0, 4},
      {"digit 1 before CHN", ModTag::DigitChn, '1', 1},
      {"digit 9 before CHN", ModTag::DigitChn, '9', 9},
      {"digit 0 before CHN", ModTag::DigitChn, '0', std::nullopt},
      {"slash, just below 1, before CHN", ModTag::DigitChn, '/', std::nullopt},
      {"colon, just above 9, before CHN", ModTag::DigitChn, ':', std::nullopt},
      {"letter before CHN", ModTag::DigitChn, 'A', std::nullopt},
      {"digit 6 before TZ", ModTag::DigitTz, '6', 6},
      {"digit 0 before TZ", ModTag::DigitTz, '0', std::nullopt},
      {"letter before TZ", ModTag::DigitTz, 'z', std::nullopt},
      {"10CH", ModTag::OneDigitCh, '0', 10},
      {"16CH", ModTag::OneDigitCh, '6', 16},
  };
  for (const ChannelCase& row : cases) {
    SCOPED_TRACE(row.Name);
    // The cast matches the byte a recogniser would read from the file; plain char may be signed.
    EXPECT_EQ(ModChannelCount(row.Tag, static_cast<std::uint8_t>(row.ChannelChar)), row.Expected);
  }
}

struct MeasureCase {
  const char* Name;
  ModLayout Layout;
  // Bytes available from the start of the module. A module that needs more than this has no size,
  // which Expected gives as nullopt.
  std::int64_t Room;
  std::optional<std::int64_t> Expected;
};

// The size is 1084 + patterns * channels * 256 + 2 * sample words, with patterns being the highest
// order entry plus one. For 16 channels and entry 9 that is 1084 + 10 * 4096 = 42,044. The largest
// module is 1084 + 256 * 4096 + 31 * 131,070 = 5,112,830, which needs 255 + 1 to be computed wider
// than a byte.
TEST(MeasureMod, SizeIsHeaderPatternsAndSampleBytesWhenItFits) {
  std::array<std::uint16_t, ModSampleCount> allFull{};
  allFull.fill(0xFFFF);
  // With 128 entries of 2 the sum would be 256, while the highest entry gives three patterns.
  std::array<std::uint8_t, ModOrderTableLength> allTwo{};
  allTwo.fill(2);
  const MeasureCase cases[] = {
      {"all zeros is one pattern", {}, AnyRoom, 1084 + 1024},
      {"8 channels, one pattern, no samples", {.Channels = 8}, AnyRoom, 3132},
      {"16 channels, highest entry 9, no samples",
       {.Channels = 16, .OrderTable = {9}},
       AnyRoom,
       42044},
      {"every entry counts, the last one too",
       {.Channels = 1, .OrderTable = OrderTableWith(127, 63)},
       AnyRoom,
       1084 + 64 * 256},
      {"the highest entry, not the sum of entries",
       {.OrderTable = allTwo},
       AnyRoom,
       1084 + 3 * 1024},
      {"sample word FFFFh counts 131,070 bytes",
       {.SampleWords = {0xFFFF}},
       AnyRoom,
       1084 + 1024 + 131070},
      {"sample word 8000h counts 65,536 bytes",
       {.SampleWords = SampleWordsWith(30, 0x8000)},
       AnyRoom,
       1084 + 1024 + 65536},
      {"the largest module there can be",
       {.Channels = 16, .OrderTable = {255}, .SampleWords = allFull},
       AnyRoom,
       5112830},
      {"ends exactly at the end of the file", {.Channels = 8}, 3132, 3132},
      {"one byte beyond the end of the file", {.Channels = 8}, 3131, std::nullopt},
      {"no room at all", {}, 0, std::nullopt},
  };
  for (const MeasureCase& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(MeasureMod(row.Layout, row.Room), row.Expected);
  }
}

// ---- The recognisers ----

struct ReportCase {
  const char* Name;
  ModFixture Song;
  KindRecogniser Recognise;
  // Offset of the signature from the start of the module; the loop adds Junk to turn it into a
  // file offset.
  std::int64_t Hit;
  // The report up to the question about saving, which is the same for all rows and is appended in
  // the comparison.
  std::string Expected;
};

// Each module ends exactly at the end of the file, which the fit test accepts.
TEST(RecogniseMod, ReportsKindChannelsTitleSizeAndStartOfEachTag) {
  // Rows that leave the samples alone carry one sample of 32 bytes. So "10CH" gives 1084 + 10 *
  // 256 + 32 = 3676, and "8CHN" with its samples cleared gives 1084 + 2048 = 3132. The M.K. report
  // has no channel line, since its kind already implies four.
  const ReportCase cases[] = {
      {"M.K.",
       {.Title = "standard"},
       RecogniseModMk,
       TagHit,
       "\nНайден стандартный MOD\n" + TitleLine("standard") +
           "Размер: 2140 (0000085Ch)\n"
           "Смещение от начала файла: 100 (00000064h)\n"},
      {"8CHN, one pattern, no samples",
       {.Tag = "8CHN", .SampleWords = {}},
       RecogniseModChn,
       DigitHit,
       "\nНайден MOD\nЧисло каналов: 8\n" + TitleLine("demo tune") +
           "Размер: 3132 (00000C3Ch)\n"
           "Смещение от начала файла: 100 (00000064h)\n"},
      {"16CH, highest entry 9, no samples",
       {.Title = "sixteen",
        .Tag = "16CH",
        .OrderTable = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
        .SampleWords = {}},
       RecogniseMod1xCh,
       TagHit,
       "\nНайден MOD\nЧисло каналов: 16\n" + TitleLine("sixteen") +
           "Размер: 42044 (0000A43Ch)\n"
           "Смещение от начала файла: 100 (00000064h)\n"},
      {"10CH: its 0 is no rejection",
       {.Tag = "10CH"},
       RecogniseMod1xCh,
       TagHit,
       "\nНайден MOD\nЧисло каналов: 10\n" + TitleLine("demo tune") +
           "Размер: 3676 (00000E5Ch)\n"
           "Смещение от начала файла: 100 (00000064h)\n"},
      {"6TZ",
       {.Title = "twilight", .Tag = "6TZ "},
       RecogniseModTz,
       DigitHit,
       "\nНайден MOD от TWILIGHT ZONE\nЧисло каналов: 6\n" + TitleLine("twilight") +
           "Размер: 2652 (00000A5Ch)\n"
           "Смещение от начала файла: 100 (00000064h)\n"},
  };
  for (const ReportCase& row : cases) {
    SCOPED_TRACE(row.Name);
    // A new run for each row, so that output, cursor and files of one row can't leak into the
    // next.
    FakeRun fake;
    const std::int64_t hit = Junk + row.Hit;
    fake.Open(Embedded(row.Song.Build()), hit);
    // Declining keeps the row to the report alone; saving has its own tests below.
    fake.Con.Answers = {"n"};
    RunRecogniser(fake.Run, fake.Scan, row.Recognise);
    EXPECT_EQ(fake.Con.Output, row.Expected + "Изволите записать (Y/N/A/S)? n\n");
    // The scan goes on just after the hit and not after the module, so finds inside the module's
    // own data are still possible.
    EXPECT_EQ(fake.Scan.ScanCursor, hit + ModStep);
  }
}

struct RejectCase {
  const char* Name;
  std::vector<std::uint8_t> File;
  KindRecogniser Recognise;
  std::int64_t Hit;
};

// A rejected hit prints nothing and asks nothing, so no answer is queued. These modules start at
// offset 0, so the hit is the bare signature offset. The cursor must still advance, or the scan
// would meet the same hit again.
TEST(RecogniseMod, RejectsSilentlyWithAStepOfFour) {
  const RejectCase cases[] = {
      {"digit 0 before CHN", ModFixture{.Tag = "0CHN"}.Build(), RecogniseModChn, DigitHit},
      {"letter before CHN", ModFixture{.Tag = "ACHN"}.Build(), RecogniseModChn, DigitHit},
      {"colon before CHN", ModFixture{.Tag = ":CHN"}.Build(), RecogniseModChn, DigitHit},
      {"slash before CHN", ModFixture{.Tag = "/CHN"}.Build(), RecogniseModChn, DigitHit},
      {"digit 0 before TZ", ModFixture{.Tag = "0TZ "}.Build(), RecogniseModTz, DigitHit},
      {"letter before TZ", ModFixture{.Tag = "XTZ "}.Build(), RecogniseModTz, DigitHit},
  };
  for (const RejectCase& row : cases) {
    SCOPED_TRACE(row.Name);
    FakeRun fake;
    fake.Open(row.File, row.Hit);
    RunRecogniser(fake.Run, fake.Scan, row.Recognise);
    EXPECT_EQ(fake.Con.Output, "");
    EXPECT_EQ(fake.Scan.ScanCursor, row.Hit + ModStep);
  }
}

struct VariantCase {
  std::string Tag;
  std::array<std::uint8_t, ModOrderTableLength> Orders;
  std::string ChannelLine;  // empty for the tags of four channels, which have none
  // Written out as a sum in the rows, so that it depends on neither the fixture nor the
  // recogniser.
  std::int64_t Size;
};

// One pattern of 4 channels is 1,024 bytes; the one sample of 16 words adds 32 to the header's
// 1,084.
TEST(RecogniseModVariant, EachTagMeasuresWithTheChannelsItNames) {
  const VariantCase cases[] = {
      {"M!K!", {}, "", 1084 + 1024 + 32},
      {"M!K!", OrderTableWith(0, 70), "", 1084 + 71 * 1024 + 32},
      {"FLT4", {}, "", 1084 + 1024 + 32},
      {"FEST", {}, "", 1084 + 1024 + 32},
      {"M&K!", {}, "", 1084 + 1024 + 32},
      {"CD81", {}, "Число каналов: 8\n", 1084 + 2048 + 32},
      {"OKTA", {}, "Число каналов: 8\n", 1084 + 2048 + 32},
      {"OCTA", OrderTableWith(5, 1), "Число каналов: 8\n", 1084 + 2 * 2048 + 32},
      {"CD61", {}, "Число каналов: 6\n", 1084 + 1536 + 32},
      {"TDZ1", {}, "Число каналов: 1\n", 1084 + 256 + 32},
      {"TDZ2", {}, "Число каналов: 2\n", 1084 + 512 + 32},
      {"TDZ3", {}, "Число каналов: 3\n", 1084 + 768 + 32},
      // Orders 0 and 2 name the 8-channel patterns stored as halves 0+1 and 2+3: four halves,
      // not the three 8-channel patterns that reading it as "8CHN" would take.
      {"FLT8", {}, "Число каналов: 8\n", 1084 + 2 * 1024 + 32},
      {"FLT8", OrderTableWith(1, 2), "Число каналов: 8\n", 1084 + 4 * 1024 + 32},
  };
  for (const VariantCase& row : cases) {
    // The size is part of the trace because "M!K!" and "FLT8" each have two rows.
    SCOPED_TRACE(row.Tag + " " + std::to_string(row.Size));
    const ModFixture song{.Title = "variant", .Tag = row.Tag, .OrderTable = row.Orders};
    const std::vector<std::uint8_t> module = song.Build();
    // Compares the built bytes with the expected size first, so a mistake in the fixture isn't
    // taken for one in the recogniser.
    ASSERT_EQ(static_cast<std::int64_t>(module.size()), row.Size) << "the fixture disagrees";
    FakeRun fake;
    const std::int64_t hit = Junk + TagHit;
    // The four bytes after the module prove that the size comes from the header and not from the
    // end of the file.
    fake.Open(ByteBuilder().Append(Embedded(module)).Ascii("tail").Build(), hit);
    fake.Con.Answers = {"n"};
    RunRecogniser(fake.Run, fake.Scan, RecogniseModVariant);
    EXPECT_EQ(fake.Con.Output, "\nНайден MOD\n" + row.ChannelLine + TitleLine("variant") +
                                   "Размер: " + std::to_string(row.Size) + " (" + HexOf(row.Size) +
                                   "h)\n" +
                                   "Смещение от начала файла: 100 (00000064h)\n"
                                   "Изволите записать (Y/N/A/S)? n\n");
    EXPECT_EQ(fake.Scan.ScanCursor, hit + ModStep);
  }
}

TEST(RecogniseModVariant, DropsAnotherTagAndAHeaderBeforeTheFile) {
  // "M.K." is a valid module tag but belongs to RecogniseModMk. The others differ from accepted
  // tags in one digit, so matching by prefix would fail here.
  for (const std::string tag : {"M.K.", "FLT5", "TDZ4", "CD71"}) {
    SCOPED_TRACE(tag);
    FakeRun fake;
    fake.Open(Embedded(ModFixture{.Tag = tag}.Build()), Junk + TagHit);
    RunRecogniser(fake.Run, fake.Scan, RecogniseModVariant);
    EXPECT_EQ(fake.Con.Output, "");
    EXPECT_EQ(fake.Scan.ScanCursor, Junk + TagHit + ModStep);
  }
  FakeRun fake;
  const auto module = ModFixture{.Tag = "FLT4"}.Build();
  // With the first 10 bytes cut off the tag sits at 1070, so the module would have to start at
  // offset -10.
  fake.Open(std::vector<std::uint8_t>(module.begin() + 10, module.end()), TagHit - 10);
  RunRecogniser(fake.Run, fake.Scan, RecogniseModVariant);
  EXPECT_EQ(fake.Con.Output, "");
}

// The song plays one position, yet entry 127 names pattern 63. Counting it gives 1084 + 64 * 256 =
// 17,468; stopping at the song length would give 1,340 and cut stored patterns off.
TEST(RecogniseMod, OrderEntryPastTheSongLengthCountsAsStoredPatterns) {
  FakeRun fake;
  const ModFixture song{
      .Tag = "1CHN", .SongLength = 1, .OrderTable = OrderTableWith(127, 63), .SampleWords = {}};
  fake.Open(song.Build(), DigitHit);
  RunRecogniser(fake.Run, fake.Scan, RecogniseModChn);
  EXPECT_NE(fake.Con.Output.find("Размер: 17468 (0000443Ch)\n"), std::string::npos)
      << fake.Con.Output;
}

TEST(RecogniseMod, SampleLengthsAreBigEndianWordsOfAllThirtyOneRecords) {
  FakeRun fake;
  // 0x8000 read with its bytes swapped would be 0x0080, just 256 bytes. Setting the last record
  // and the first one shows that neither end of the table is skipped.
  ModFixture song{.SampleWords = SampleWordsWith(30, 0x8000)};
  song.SampleWords[0] = 0xFFFF;
  fake.Open(song.Build(), TagHit);
  RunRecogniser(fake.Run, fake.Scan, RecogniseModMk);
  // 1084 + 1024 + 131,070 + 65,536
  EXPECT_NE(fake.Con.Output.find("Размер: 198714 (0003083Ah)\n"), std::string::npos)
      << fake.Con.Output;
}

// ---- The TWILIGHT ZONE patch ----

const ModFixture TwilightSong{.Title = "twilight", .Tag = "6TZ "};
constexpr std::int64_t TwilightHit = Junk + DigitHit;

struct PatchCase {
  const char* Name;
  std::deque<std::string> Answers;
  // Stands for an "A" given at an earlier find: the copy is then saved although no answer is
  // queued.
  bool SaveAllBefore;
  // The number in the next file name: 3 gives mus_3.mod. It has 16 bits and goes from 65535 back
  // to 0.
  std::uint16_t CounterBefore;
  std::optional<std::string> SavedAs;  // none: nothing saved
  std::uint16_t CounterAfter;
  // The "S" row ends one byte further on than the other rows.
  std::int64_t CursorAfter;
};

// The patch must follow an actual save. Where nothing is saved, the counter stays as it was and no
// file appears.
TEST(RecogniseModTz, PatchesTheCopyOnlyWhenThisSaveCreatedIt) {
  const PatchCase cases[] = {
      {"Y", {"y"}, false, 0, "mus_0.mod", 1, TwilightHit + 4},
      {"A", {"a"}, false, 0, "mus_0.mod", 1, TwilightHit + 4},
      {"an earlier A", {}, true, 3, "mus_3.mod", 4, TwilightHit + 4},
      {"Y with the counter at its last value",
       {"Y"},
       false,
       65535,
       "mus_65535.mod",
       0,
       TwilightHit + 4},
      {"N", {"n"}, false, 0, std::nullopt, 0, TwilightHit + 4},
      {"S", {"s"}, false, 0, std::nullopt, 0, TwilightHit + 5},
  };
  const auto module = TwilightSong.Build();
  for (const PatchCase& row : cases) {
    SCOPED_TRACE(row.Name);
    FakeRun fake;
    fake.Open(Embedded(module), TwilightHit);
    fake.Con.Answers = row.Answers;
    fake.Run.SaveAllFlag = row.SaveAllBefore;
    fake.Run.OutputCounter = row.CounterBefore;
    RunRecogniser(fake.Run, fake.Scan, RecogniseModTz);
    if (row.SavedAs) {
      EXPECT_EQ(fake.Files.Contents(*row.SavedAs), Patched(module));
    }
    // The source and at most the one saved copy.
    EXPECT_EQ(fake.Files.Entries.size(), row.SavedAs ? 2u : 1u);
    // The patch goes into the copy; the scanned file must keep its "TZ ".
    EXPECT_EQ(fake.Files.Contents("SOURCE.DAT"), Embedded(module));
    EXPECT_EQ(fake.Run.OutputCounter, row.CounterAfter);
    EXPECT_EQ(fake.Scan.ScanCursor, row.CursorAfter);
  }
}

TEST(RecogniseModTz, PatchedCopyReadsDigitAndChnAtTheTag) {
  FakeRun fake;
  fake.Open(Embedded(TwilightSong.Build()), TwilightHit);
  fake.Con.Answers = {"y"};
  RunRecogniser(fake.Run, fake.Scan, RecogniseModTz);
  const auto saved = fake.Files.Contents("mus_0.mod");
  ASSERT_TRUE(saved);
  // Literal offsets and text, so that a wrong TwilightZonePatchOffset can't hide behind Patched,
  // which uses the same constant.
  EXPECT_EQ(std::string(saved->begin() + 1080, saved->begin() + 1084), "6CHN");
}

// Saving asks twice here: "y" accepts the find and "n" refuses to overwrite mus_0.mod. Nothing is
// copied, so nothing may be patched either, or the user's earlier file would be damaged.
TEST(RecogniseModTz, DeclinedOverwriteLeavesTheFileAndTheNextSaveTakesTheNextNumber) {
  FakeRun fake;
  const auto module = TwilightSong.Build();
  const std::vector<std::uint8_t> earlier = ByteBuilder().Ascii("an earlier save").Build();
  fake.Files.Add("mus_0.mod", earlier);
  fake.Open(Embedded(module), TwilightHit);
  fake.Con.Answers = {"y", "n"};
  RunRecogniser(fake.Run, fake.Scan, RecogniseModTz);
  EXPECT_EQ(fake.Con.Output, "\nНайден MOD от TWILIGHT ZONE\nЧисло каналов: 6\n" +
                                 TitleLine("twilight") +
                                 "Размер: 2652 (00000A5Ch)\n"
                                 "Смещение от начала файла: 100 (00000064h)\n"
                                 "Изволите записать (Y/N/A/S)? y\n"
                                 "Пишем в файл: mus_0.mod\n"
                                 "\aФайл с таким именем уже существует. Перезаписать? (Y/N)\n"
                                 "n\n");
  EXPECT_EQ(fake.Files.Contents("mus_0.mod"), earlier);
  // The number is used up even though nothing was written, which is why the second attempt below
  // gets mus_1.mod and isn't asked about overwriting.
  EXPECT_EQ(fake.Run.OutputCounter, 1);
  EXPECT_EQ(fake.Scan.ScanCursor, TwilightHit + ModStep);

  // The same find offered again goes to the next number and is patched there.
  fake.Scan.ScanCursor = TwilightHit;
  fake.Con.Answers = {"y"};
  RunRecogniser(fake.Run, fake.Scan, RecogniseModTz);
  EXPECT_EQ(fake.Files.Contents("mus_1.mod"), Patched(module));
  EXPECT_EQ(fake.Files.Contents("mus_0.mod"), earlier);
}

TEST(RecogniseModTz, CopyGoneBeforeThePatchTakesTheWriteErrorPath) {
  FakeRun fake;
  fake.Open(Embedded(TwilightSong.Build()), TwilightHit);
  // The copy is created, then its name disappears while the source range is read into it.
  MemoryFileSystem& files = fake.Files;
  // The hook runs before reads of the source. As long as the copy doesn't exist it erases nothing;
  // once the copy is being filled it removes that name, so the patch step finds no file to open.
  SourceData(fake).BeforeRead = [&files](MemoryFileData&) {
    std::erase_if(files.Entries, [](const auto& entry) { return entry.first == "mus_0.mod"; });
  };
  fake.Con.Answers = {"y"};
  // A failed patch counts as a write error and ends the whole file, unlike a declined save, which
  // lets the scan go on.
  EXPECT_EQ(RunRecogniser(fake.Run, fake.Scan, RecogniseModTz), EndThisFile());
  const std::string output = fake.Con.Output;
  const std::string copyAndPatch = "Пишем в файл: mus_0.mod\n\aОшибка записи\n";
  // Guards the subtraction in the next line, which would wrap around if the output were shorter
  // than the expected ending.
  ASSERT_GE(output.size(), copyAndPatch.size());
  EXPECT_EQ(output.substr(output.size() - copyAndPatch.size()), copyAndPatch);
  EXPECT_FALSE(fake.Files.Contents("mus_0.mod"));
  // The counter had already advanced for the copy that was lost.
  EXPECT_EQ(fake.Run.OutputCounter, 1);
  EXPECT_EQ(fake.Scan.ScanCursor, fake.Scan.FileSizeSnapshot) << "the scan of the file ends";
}

TEST(PatchTwilightZone, WritesChnAt1081OfTheNumberedCopyOnly) {
  FakeRun fake;
  // Both copies hold a uniform filler, so a byte written at another offset, or into the
  // neighbouring number, shows up in the comparison.
  const std::vector<std::uint8_t> copy(1200, 0xAA);
  fake.Files.Add("mus_41.mod", copy);
  fake.Files.Add("mus_42.mod", copy);
  EXPECT_EQ(PatchSavedCopy(fake.Run, "mus_42.mod", TwilightZonePatch), TransferResult::Complete);
  std::vector<std::uint8_t> expected = copy;
  std::copy_n("CHN", 3, expected.begin() + 1081);
  EXPECT_EQ(fake.Files.Contents("mus_42.mod"), expected);
  EXPECT_EQ(fake.Files.Contents("mus_41.mod"), copy);
  EXPECT_EQ(fake.Con.Output, "");
}

TEST(PatchTwilightZone, CopyThatIsNoRegularFileIsAWriteError) {
  FakeRun fake;
  fake.Open(std::vector<std::uint8_t>(5000), 2000);
  // A directory under the copy's name can't be opened for writing, which brings out the failure
  // without a fault hook.
  fake.Files.Add("mus_0.mod", {}).IsDirectory = true;
  EXPECT_EQ(PatchSavedCopy(fake.Run, "mus_0.mod", TwilightZonePatch), TransferResult::Failed);
  EXPECT_EQ(fake.Con.Output, "\aОшибка записи\n");
}

// ---- The slots ----

TEST(RecogniseMod, EachModSlotCallsItsRecogniser) {
  // Slots count from 1 and KindTable from 0, hence the subtraction below. Several slots share
  // RecogniseMod1xCh, because it reads the second digit of the tag itself.
  const struct {
    int Slot;
    KindRecogniser Expected;
  } cases[] = {
      {3, RecogniseModMk},    {4, RecogniseModChn},   {5, RecogniseMod1xCh},
      {6, RecogniseModTz},    {8, RecogniseMod1xCh},  {9, RecogniseMod1xCh},
      {10, RecogniseMod1xCh}, {11, RecogniseMod1xCh}, {12, RecogniseMod1xCh},
      {13, RecogniseMod1xCh},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Slot);
    EXPECT_EQ(KindTable[static_cast<std::size_t>(row.Slot - 1)].Recognise, row.Expected);
  }
}

}  // namespace
}  // namespace zephran::testing
