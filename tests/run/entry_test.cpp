/*
 * Runs the whole program through RunZephran on a FakeRun and checks the exit code, the console
 * text and the state left in the run, such as the file list, the signature table and the strict
 * flag. Each test sets up files, answers and failures first, then makes the call. The first
 * argument is the mask, except for a lone help or version option; the later ones are switches or
 * further names. Many tests use empty files, whose scan writes just the text of EmptyFileLines, so
 * the output shows which paths were scanned and in what order. The tests of saving use
 * BuildWave(0) and scripted answers.
 */
#include "run/entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "formats/kind_table.h"
#include "run/help_text.h"
#include "support/fakes.h"
#include "support/wav_fixture.h"

namespace zephran::testing {
namespace {

constexpr std::string_view Banner = "ZEPHRAN 5.0 beta 2\n";
constexpr std::string_view NoFiles = "\aНе найдено файлов для обработки\n";

// What the scan of an empty file writes: its header line and the end-of-file line.
std::string EmptyFileLines(const std::string& path) { return path + "  \n\b \n"; }

// A slot counts as enabled when its signature is not empty. The result is numbered from 1, so
// index 13 is reported as 14, the slot that /wav enables.
std::vector<int> FilledSlots(const SignatureTable& table) {
  std::vector<int> slots;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (!table[i].Signature.empty()) slots.push_back(static_cast<int>(i) + 1);
  }
  return slots;
}

// What a run without arguments writes.
std::string CapturedUsage() {
  FakeRun fake;
  RunZephran(fake.Run, {});
  return fake.Con.Output;
}

TEST(RunZephran, WithoutArgumentsWritesTheUsageAndEndsWithZero) {
  FakeRun fake;
  // With colours on, the fake puts marks such as <14> into its output, so the exact comparison
  // below also proves that the usage text sets no colour.
  fake.Con.ShowColours = true;
  EXPECT_EQ(RunZephran(fake.Run, {}), 0);
  EXPECT_EQ(fake.Con.Output,
            "ZEPHRAN 5.0 beta 2\n"
            "Запускай: ZEPHRAN.EXE [путь]<маска файлов> [ключи]\n"
            "Ключи: /STM, /S3M, /MOD, /MTM, /VOC, /MID, /WAV, /XM - искать музоны только\n"
            "       такого типа. Если ключи не указаны, то искать музоны всех типов.\n"
            "Примеры: ZEPHRAN.EXE *.dat\n"
            "         ZEPHRAN c:\\demos\\*.* /stm /S3M /MOD /mtm\n");
}

TEST(RunZephran, HelpOrVersionAloneWritesTheHelpOrTheBannerAndEndsWithZero) {
  const std::string help = std::string(Banner) + HelpText();
  struct Row {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string Output;
  };
  const Row rows[] = {
      {"--help", {"--help"}, help},
      {"-h", {"-h"}, help},
      {"--version", {"--version"}, std::string(Banner)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    FakeRun fake;
    fake.Con.ShowColours = true;
    fake.Files.Add("GAME.DAT", {});
    EXPECT_EQ(RunZephran(fake.Run, row.Arguments), 0);
    EXPECT_EQ(fake.Con.Output, row.Output) << "no colour, no scan";
    EXPECT_TRUE(fake.Run.FileNameList.empty());
  }
  EXPECT_NE(help, CapturedUsage()) << "the run without arguments keeps the old usage text";
}

TEST(RunZephran, HelpOrVersionIsAMaskWhenAFileMatchesItOrMoreArgumentsFollow) {
  struct Row {
    const char* Name;
    std::vector<std::string> Files;
    std::vector<std::string> Arguments;
    int ExitCode;
    std::string Output;
  };
  // The option text is compared with its case, but the file match folds case. So "--version" gives
  // way to a file named "--VERSION", while "--HELP" is no option at all: it is a mask, matches
  // nothing and ends with 1. Any second argument, even a mere switch, makes the first one a mask.
  const Row rows[] = {
      {"a file named --help", {"--help"}, {"--help"}, 0, EmptyFileLines("--help")},
      {"a file named --VERSION matches",
       {"--VERSION"},
       {"--version"},
       0,
       EmptyFileLines("--VERSION")},
      {"--help with a switch", {}, {"--help", "/stm"}, 1, std::string(NoFiles)},
      {"--version with a file name", {"A.DAT"}, {"--version", "A.DAT"}, 0, EmptyFileLines("A.DAT")},
      {"other spellings", {}, {"--HELP"}, 1, std::string(NoFiles)},
      {"a file named -H matches", {"-H"}, {"-h"}, 0, EmptyFileLines("-H")},
      {"-h with a switch", {}, {"-h", "/stm"}, 1, std::string(NoFiles)},
      {"--h", {}, {"--h"}, 1, std::string(NoFiles)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    FakeRun fake;
    for (const std::string& name : row.Files) fake.Files.Add(name, {});
    EXPECT_EQ(RunZephran(fake.Run, row.Arguments), row.ExitCode);
    EXPECT_EQ(fake.Con.Output, std::string(Banner) + row.Output);
  }
}

TEST(RunZephran, SwitchAsTheOnlyArgumentIsAMaskThatMatchesNothing) {
  // Switches are read from the second argument on. A first "/STRICT" is therefore just a mask, and
  // the strict flag stays false.
  for (const char* only : {"/stm", "/STRICT"}) {
    SCOPED_TRACE(only);
    FakeRun fake;
    fake.Files.Add("GAME.DAT", {});
    const std::vector<std::string> arguments = {only};
    EXPECT_EQ(RunZephran(fake.Run, arguments), 1);
    EXPECT_EQ(fake.Con.Output, std::string(Banner) + std::string(NoFiles));
    EXPECT_FALSE(fake.Run.Strict);
  }
}

TEST(RunZephran, NoMatchEndsWithOne) {
  struct Row {
    const char* Name;
    std::vector<std::string> Arguments;
  };
  // "SUB*" fits the name SUBDIR, but a directory is never put on the list, neither through the
  // mask nor as an extra name. "sub/" leaves an empty name pattern, which matches nothing although
  // sub/A.DAT exists.
  const Row rows[] = {
      {"nothing matches", {"*.mod"}},
      {"the name part is empty", {"sub/"}},
      {"the directory does not exist", {"missing/*.*"}},
      {"only a directory matches", {"SUB*"}},
      {"a directory as an extra name", {"*.mod", "SUBDIR"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    FakeRun fake;
    fake.Files.Add("GAME.DAT", {});
    fake.Files.Add("sub/A.DAT", {});
    // Add returns a reference to the new entry, so its flags can be set in the same statement.
    fake.Files.Add("SUBDIR", {}).IsDirectory = true;
    EXPECT_EQ(RunZephran(fake.Run, row.Arguments), 1);
    EXPECT_EQ(fake.Con.Output, std::string(Banner) + std::string(NoFiles));
  }
}

TEST(RunZephran, ScansMaskMatchesThenExtraNamesInOrderEachOnce) {
  FakeRun fake;
  fake.Files.Add("B.DAT", {});
  fake.Files.Add("A.DAT", {});
  fake.Files.Add("C.BIN", {});
  fake.Files.Add("D.BIN", {});
  // "*.DAT" brings B.DAT before A.DAT, the order in which they were added, not the alphabetical
  // one. The extra names follow in argument order: D.BIN, C.BIN, ./A.DAT. The later A.DAT and the
  // second D.BIN are dropped as already listed, but "./A.DAT" stays, because paths are compared as
  // text and not by the file they lead to.
  const std::vector<std::string> arguments = {"*.DAT", "D.BIN", "A.DAT",
                                              "C.BIN", "D.BIN", "./A.DAT"};
  // An entry of its own in the fake, under the directory "./", so the mask "*.DAT" does not list
  // it and it comes only from the arguments.
  fake.Files.Add("./A.DAT", {});
  EXPECT_EQ(RunZephran(fake.Run, arguments), 0);
  const std::vector<std::string> expected = {"B.DAT", "A.DAT", "D.BIN", "C.BIN", "./A.DAT"};
  EXPECT_EQ(fake.Run.FileNameList, expected);
  std::string output(Banner);
  for (const std::string& path : expected) output += EmptyFileLines(path);
  EXPECT_EQ(fake.Con.Output, output);
}

TEST(RunZephran, ExtraNamesAloneAreEnoughToRun) {
  FakeRun fake;
  fake.Files.Add("A.BIN", {});
  // The mask matches nothing and the run still ends with 0: what counts is the joined list, not
  // the mask's share of it.
  const std::vector<std::string> arguments = {"*.mod", "A.BIN"};
  EXPECT_EQ(RunZephran(fake.Run, arguments), 0);
  EXPECT_EQ(fake.Con.Output, std::string(Banner) + EmptyFileLines("A.BIN"));
}

// An argument that is neither a switch text nor the name of anything that exists still counts,
// and standard error gets one line for it; nothing else does.
TEST(RunZephran, ExtraFileNamesDoNotCountForTheSignatureTable) {
  struct Row {
    const char* Name;
    std::vector<std::string> Arguments;
    std::vector<int> Slots;
    std::vector<std::string> Scanned;
    std::string Diagnostics;
  };
  // The slots searched when no argument counts. The table has more: /au, for instance, enables
  // slot 20, which is not among these.
  const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  // Sized from KindTable, so the row for /ALL keeps up when a kind is added.
  std::vector<int> every(KindTable.size());
  std::iota(every.begin(), every.end(), 1);
  const std::string unknown = "Неизвестный ключ или файл: ";
  // Names of existing files or directories and the modifiers leave the default slots alone. A kind
  // switch replaces them with its own slot. Any other text also switches the defaults off but
  // enables nothing: "A.DAT B.DAT junk" ends with an empty table, while "A.DAT /Mod --json -mod
  // /wav" ends with slot 14 alone. The mask itself takes no part in this.
  const Row rows[] = {
      {"shell-expanded names only",
       {"A.DAT", "B.DAT", "C.DAT"},
       all,
       {"A.DAT", "B.DAT", "C.DAT"},
       ""},
      {"names and a switch", {"A.DAT", "B.DAT", "/wav"}, {14}, {"A.DAT", "B.DAT"}, ""},
      {"a text that is neither counts",
       {"A.DAT", "B.DAT", "junk"},
       {},
       {"A.DAT", "B.DAT"},
       unknown + "junk\n"},
      {"a directory is neither scanned nor counted", {"A.DAT", "SUBDIR"}, all, {"A.DAT"}, ""},
      {"the shell's expansion of a folder with a subfolder",
       {"A.DAT", "B.DAT", "SUBDIR", "C.DAT"},
       all,
       {"A.DAT", "B.DAT", "C.DAT"},
       ""},
      {"a directory beside a switch", {"A.DAT", "SUBDIR", "/wav"}, {14}, {"A.DAT"}, ""},
      {"a name of nothing counts",
       {"A.DAT", "SUBDIR", "MISSING"},
       {},
       {"A.DAT"},
       unknown + "MISSING\n"},
      {"a switch text is a switch even as a file", {"A.DAT", "/mid"}, {15}, {"A.DAT"}, ""},
      {"names and a modifier", {"A.DAT", "B.DAT", "/JSON"}, all, {"A.DAT", "B.DAT"}, ""},
      {"names, a modifier and a new kind",
       {"A.DAT", "B.DAT", "/strict", "/au"},
       {20},
       {"A.DAT", "B.DAT"},
       ""},
      {"names and /ALL", {"A.DAT", "C.DAT", "/ALL"}, every, {"A.DAT", "C.DAT"}, ""},
      {"a modifier and a text that is neither",
       {"A.DAT", "/STRICT", "junk"},
       {},
       {"A.DAT"},
       unknown + "junk\n"},
      {"switches mistyped, each said in the order given",
       {"A.DAT", "/Mod", "--json", "-mod", "/wav"},
       {14},
       {"A.DAT"},
       unknown + "/Mod\n" + unknown + "--json\n" + unknown + "-mod\n"},
      {"a mistyped file name, and the same text twice",
       {"A.DAT", "B.DTA", "B.DTA"},
       {},
       {"A.DAT"},
       unknown + "B.DTA\n" + unknown + "B.DTA\n"},
      {"the mask is never said, even when it matches nothing",
       {"NONE.DAT", "A.DAT"},
       all,
       {"A.DAT"},
       ""},
      {"control characters show as question marks",
       {"A.DAT", "\x1b[2J\n"},
       {},
       {"A.DAT"},
       unknown + "?[2J?\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    FakeRun fake;
    // "/mid" is added as a file for the row that gives it as an argument: it must still act as the
    // switch for slot 15 and not be scanned.
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT", "/mid"}) fake.Files.Add(name, {});
    fake.Files.Add("SUBDIR", {}).IsDirectory = true;
    // Zero in every row, even with an empty table: A.DAT is on the list each time, and the exit
    // code does not depend on whether a slot is enabled.
    EXPECT_EQ(RunZephran(fake.Run, row.Arguments), 0);
    EXPECT_EQ(FilledSlots(fake.Run.Table), row.Slots);
    EXPECT_EQ(fake.Run.FileNameList, row.Scanned);
    // In the last row both the escape character and the line break turn into "?", so one argument
    // still gives exactly one line.
    EXPECT_EQ(fake.Con.Diagnostics, row.Diagnostics);
  }
}

TEST(RunZephran, StrictIsAModifierThatEnablesNoSlotAndCountsAsNoKindSwitch) {
  struct Row {
    const char* Name;
    std::vector<std::string> Arguments;
    std::vector<int> Slots;
    bool Strict;
  };
  const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  // The flag and the slots are set independently: "/STRICT /mtm" gives slot 7 and strict, and
  // "/STRICT junk" empties the table but is strict all the same. "/Strict" is neither of the two
  // accepted spellings, so it acts like junk and leaves the flag false.
  const Row rows[] = {
      {"the mask alone", {"A.DAT"}, all, false},
      {"/STRICT alone keeps the default slots", {"A.DAT", "/STRICT"}, all, true},
      {"/strict in lower case", {"A.DAT", "/strict"}, all, true},
      {"/STRICT with a kind switch", {"A.DAT", "/STRICT", "/mtm"}, {7}, true},
      {"/STRICT with a shell-expanded name", {"A.DAT", "B.DAT", "/STRICT"}, all, true},
      {"another spelling is a text that counts", {"A.DAT", "/Strict"}, {}, false},
      {"/STRICT and a text that counts", {"A.DAT", "/STRICT", "junk"}, {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    FakeRun fake;
    for (const char* name : {"A.DAT", "B.DAT"}) fake.Files.Add(name, {});
    EXPECT_EQ(RunZephran(fake.Run, row.Arguments), 0);
    EXPECT_EQ(FilledSlots(fake.Run.Table), row.Slots);
    EXPECT_EQ(fake.Run.Strict, row.Strict);
  }
}

TEST(RunZephran, PathsCarryTheDirectoryOfTheMask) {
  FakeRun fake;
  fake.Files.Add("games/A.DAT", {});
  // A decoy outside the directory: the mask must not reach it, and a path written without "games/"
  // would name this file instead.
  fake.Files.Add("A.DAT", {});
  const std::vector<std::string> arguments = {"games/*.dat"};
  EXPECT_EQ(RunZephran(fake.Run, arguments), 0);
  EXPECT_EQ(fake.Con.Output, std::string(Banner) + EmptyFileLines("games/A.DAT"));
}

TEST(RunZephran, OutputFileThatCannotBeCreatedEndsTheRunWithOne) {
  FakeRun fake;
  // A wave that the search finds at offset 0 with a size of 12 bytes, enough to bring up the
  // question and the save.
  const auto wave = BuildWave(0);
  fake.Files.Add("A.DAT", wave);
  fake.Files.Add("B.DAT", wave);
  fake.Files.FailCreate = true;
  // One answer is enough: the failed create ends the run before B.DAT is searched, so nothing asks
  // again.
  fake.Con.Answers = {"y"};
  const std::vector<std::string> arguments = {"A.DAT", "B.DAT"};
  EXPECT_EQ(RunZephran(fake.Run, arguments), 1);
  // The comparison is exact, so the missing header line of B.DAT proves that the run stopped at
  // the error.
  EXPECT_EQ(fake.Con.Output,
            "ZEPHRAN 5.0 beta 2\n"
            "A.DAT  \n"
            "\b-\b \n"
            "Найден Windows waveform digitized sound\n"
            "Размер: 12 (0000000Ch)\n"
            "Смещение от начала файла: 0 (00000000h)\n"
            "Изволите записать (Y/N/A/S)? y\n"
            "Пишем в файл: mus_0.wav\n"
            "\aНе могу открыть файл на запись\n");
}

// Standard output that fails (a full disk) ends the run with exit code 1 at its next step:
// nothing after the failure is asked or saved, wherever in the report it comes.
TEST(RunZephran, OutputThatFailsEndsTheRunWithOneAndNothingMoreIsAskedOrSaved) {
  const auto wave = BuildWave(0);
  const std::vector<std::string> arguments = {"A.DAT", "B.DAT"};
  struct Run {
    FakeRun Fake;
    // Points into the file system of Fake, so it is valid only while this Run lives. The lambda
    // returns the Run by unique_ptr, which keeps it at one address.
    MemoryFileData* Second = nullptr;
    int ExitCode = 0;
  };
  const auto runFailingBeyond = [&](std::optional<std::size_t> failsBeyond) {
    auto run = std::make_unique<Run>();
    run->Fake.Files.Add("A.DAT", wave);
    run->Second = &run->Fake.Files.Add("B.DAT", wave);
    // The one answer "a" covers both files, which is why the rows below expect no more than one
    // question even where two files are saved.
    run->Fake.Con.Answers = {"a"};
    run->Fake.Con.OutputFailsBeyond = failsBeyond;
    run->ExitCode = RunZephran(run->Fake.Run, arguments);
    return run;
  };
  // A run that never fails. The rows take their limits from positions in its text, so they follow
  // the wording of the report.
  const std::string whole = runFailingBeyond(std::nullopt)->Fake.Con.Output;
  struct Row {
    const char* Name;
    std::size_t FailsBeyond;
    int Questions;
    std::vector<std::string> Saved;
    bool SecondSearched;  // B.DAT read at all
  };
  // A limit at the start of a text makes the write of that text fail. "Пишем" comes once for each
  // save, so rfind finds the second: B.DAT has been read by then, but mus_1.wav must not exist.
  // With size() - 1 only the end of the output fails, after both saves, and the exit code is still
  // 1.
  const Row rows[] = {
      {"the first find", whole.find("Найден"), 0, {}, false},
      {"the question", whole.find("Изволите"), 0, {}, false},
      {"the second file, after A", whole.find("B.DAT  \n"), 1, {"mus_0.wav"}, false},
      {"the second save, after A", whole.rfind("Пишем"), 1, {"mus_0.wav"}, true},
      {"the last line", whole.size() - 1, 1, {"mus_0.wav", "mus_1.wav"}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const auto run = runFailingBeyond(row.FailsBeyond);
    EXPECT_EQ(run->ExitCode, 1);
    const std::string& shown = run->Fake.Con.Output;
    // The output may stop short of the limit but must be a beginning of the full text, so nothing
    // may be written after the failure.
    EXPECT_TRUE(whole.starts_with(shown) && shown.size() <= row.FailsBeyond) << shown;
    EXPECT_EQ(run->Fake.Con.Questions, row.Questions);
    // The fake keeps the reads made from each file; none means the search of B.DAT never began.
    EXPECT_EQ(!run->Second->Reads.empty(), row.SecondSearched);
    // Looks for both names in every row, so a file saved against expectation fails as well as a
    // missing one.
    for (const std::string name : {"mus_0.wav", "mus_1.wav"}) {
      const bool saved = std::ranges::find(row.Saved, name) != row.Saved.end();
      EXPECT_EQ(run->Fake.Files.Exists(name), saved) << name;
    }
  }
}

TEST(RunZephran, RestoresTheSavedAttributeAtTheEnd) {
  FakeRun fake;
  fake.Con.ShowColours = true;
  fake.Files.Add("A.DAT", {});
  const std::vector<std::string> arguments = {"A.DAT"};
  EXPECT_EQ(RunZephran(fake.Run, arguments), 0);
  // This is the text of EmptyFileLines with the fake's colour marks in it: 14 is set before the
  // path, the saved attribute returns after the header line and is set once more as the last thing
  // the run writes.
  EXPECT_EQ(fake.Con.Output, "ZEPHRAN 5.0 beta 2\n<14>A.DAT  \n<saved>\b \n<saved>");
}

}  // namespace
}  // namespace zephran::testing
