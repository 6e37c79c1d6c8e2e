// The whole program on real files: listing, questions, copy-out and its refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/byte_builder.h"
#include "support/e2e.h"
#include "support/wav_fixture.h"

namespace zephran::testing {
namespace {

namespace fs = std::filesystem;

// The expectations wrap these constants in std::string before joining them, because operator+ for
// a string and a string_view does not exist before C++26.
constexpr std::string_view Banner = "ZEPHRAN 5.0 beta 2\n";
// There is no line end here: the echoed answer follows on the same line, and the expectation has
// to add both the echo and "\n".
constexpr std::string_view Question = "Изволите записать (Y/N/A/S)? ";
constexpr std::string_view Overwrite =
    "\aФайл с таким именем уже существует. Перезаписать? (Y/N)\n";
constexpr std::string_view CannotCreate = "\aНе могу открыть файл на запись\n";

std::string Hex8(std::int64_t value) {
  // Sixteen digits and the terminating zero are the most a 64-bit value needs. Eight is only the
  // minimum width, so 26 gives "0000001A" while a value above 32 bits gives more digits.
  char digits[17];
  std::snprintf(digits, sizeof digits, "%08llX", static_cast<unsigned long long>(value));
  return digits;
}

// The erased spinner and the report of a wave, up to the save question.
std::string WaveReport(std::int64_t size, std::int64_t start) {
  // The leading "\b \n" wipes a spinner character, so callers must put the spinner step, such as
  // "\b-", in front. The question is left out because after an "a" or "s" answer a report comes
  // without one.
  return "\b \nНайден Windows waveform digitized sound\nРазмер: " + std::to_string(size) + " (" +
         Hex8(size) + "h)\nСмещение от начала файла: " + std::to_string(start) + " (" +
         Hex8(start) + "h)\n";
}

// The header line, the first spinner step and the report of a file that is one wave.
std::string WaveFileUpToQuestion(const std::string& path, std::int64_t size) {
  // This fits only a file whose wave starts at offset 0. The size is that of the whole wave, 12
  // bytes more than the number given to BuildWave: BuildWave(4) is reported as 16.
  return path + "  \n\b-" + WaveReport(size, 0) + std::string(Question);
}
// After one find the scan goes on, shows the second spinner step and reaches the end of the file.
// It fits only files with a single find, since further finds move the spinner on.
constexpr std::string_view SecondPassToTheEnd = "\b\\\b \n";

std::string Asked(const std::string& echo) { return std::string(Question) + echo + "\n"; }

// The effective user decides what the kernel permits. Root passes ordinary mode checks, so the
// tests that rely on a refused open or create need another way to get one.
bool RunningAsRoot() { return geteuid() == 0; }

TEST(SpineEndToEnd, WithoutArgumentsShowsTheUsageAndEndsWithZero) {
  TempDir dir;
  const RunResult run = RunProgram(dir.Path(), {});
  EXPECT_EQ(run.Output,
            "ZEPHRAN 5.0 beta 2\n"
            "Запускай: ZEPHRAN.EXE [путь]<маска файлов> [ключи]\n"
            "Ключи: /STM, /S3M, /MOD, /MTM, /VOC, /MID, /WAV, /XM - искать музоны только\n"
            "       такого типа. Если ключи не указаны, то искать музоны всех типов.\n"
            "Примеры: ZEPHRAN.EXE *.dat\n"
            "         ZEPHRAN c:\\demos\\*.* /stm /S3M /MOD /mtm\n");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_TRUE(dir.Names().empty());
}

// More input than a pipe holds, never read: the run still ends normally, and so does the test
// program feeding it (the feeder's write fails once the program has gone).
TEST(SpineEndToEnd, WithoutArgumentsEndsWithZeroLeavingLongInputUnread) {
  TempDir dir;
  const RunResult run = RunProgram(dir.Path(), {}, std::string(1 << 20, 'y'));
  // Only the banner is compared here; the full usage text is held by the test above.
  EXPECT_EQ(run.Output.substr(0, Banner.size()), Banner);
  EXPECT_EQ(run.ExitCode, 0);
}

// The folder holds a wave that a scan would find, so the message and exit code 1 show that "/stm"
// was used as a file mask and not as a switch with some default mask.
TEST(SpineEndToEnd, SwitchAloneIsTheMaskAndMatchesNothing) {
  TempDir dir;
  dir.Write("GAME.DAT", BuildWave(4));
  const RunResult run = RunProgram(dir.Path(), {"/stm"});
  EXPECT_EQ(run.Output, std::string(Banner) + "\aНе найдено файлов для обработки\n");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"GAME.DAT"});
}

// A listed regular file that the program cannot open. chmod does not stop root from reading,
// so as root a write-only kernel setting stands in for it.
std::optional<std::string> UnopenableFile(const TempDir& dir) {
  if (!RunningAsRoot()) {
    dir.Write("LOCKED.DAT", BuildWave(4));
    // Mode 0 refuses the open but not a stat of the file, so it can still be recognised as a
    // regular file.
    fs::permissions(dir / "LOCKED.DAT", fs::perms::none);
    return "LOCKED.DAT";
  }
  const std::string path = "/proc/sys/vm/drop_caches";
  struct stat status {};
  // The path has to be a regular file, because names of anything else are passed over without the
  // message this test expects.
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  // Trying the open is the only proof that root is refused as well. If it succeeds the file is of
  // no use here, and the empty result makes the caller skip the test.
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    close(fd);
    return std::nullopt;
  }
  return path;
}

// The file that cannot be opened comes first, so the report for A.DAT proves that the run went on.
// With no input the question for A.DAT meets the end of input, which echoes as an empty line and
// saves nothing.
TEST(SpineEndToEnd, FileThatCannotBeOpenedIsReportedAndTheRunGoesOn) {
  TempDir dir;
  const std::optional<std::string> locked = UnopenableFile(dir);
  if (!locked) GTEST_SKIP() << "no unreadable regular file available to root here";
  dir.Write("A.DAT", BuildWave(0));
  const RunResult run = RunProgram(dir.Path(), {*locked, "A.DAT"});
  EXPECT_EQ(run.Output, std::string(Banner) + "\aНе могу открыть файл " + *locked + "\n" +
                            WaveFileUpToQuestion("A.DAT", 12) + "\n" +
                            std::string(SecondPassToTheEnd));
  EXPECT_EQ(run.ExitCode, 0);
}

// The scanned file bears the very name that the first save will use. Agreeing to overwrite it
// leaves the copy nothing to read, so this file ends without a second pass, yet B.WAV is still
// scanned and the exit code stays 0.
TEST(SpineEndToEnd, SavingOverTheFileUnderScanEndsItWithACriticalError) {
  TempDir dir;
  dir.Write("mus_0.wav", BuildWave(4));
  dir.Write("B.WAV", BuildWave(0));
  // The first "y" saves, the second agrees to the overwrite, and "n" declines the wave in B.WAV.
  const RunResult run = RunProgram(dir.Path(), {"mus_0.wav", "B.WAV"}, "y\ny\nn\n");
  EXPECT_EQ(run.Output, std::string(Banner) + WaveFileUpToQuestion("mus_0.wav", 16) +
                            "y\nПишем в файл: mus_0.wav\n" + std::string(Overwrite) +
                            "y\n"
                            "\aОшибка чтения\n"
                            "\aкритическая ошибка\n" +
                            WaveFileUpToQuestion("B.WAV", 12) + "n\n" +
                            std::string(SecondPassToTheEnd));
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(dir.Read("mus_0.wav"), std::vector<std::uint8_t>{});
}

TEST(SpineEndToEnd, ExistingOutputNameIsReplacedOnlyAfterYesAndNeverThroughALink) {
  // The old content is longer than the 20-byte wave and has other bytes, so a file overwritten in
  // place without being cut short would fail the comparison.
  const std::vector<std::uint8_t> old(50, 0xEE);
  enum class Kind { Regular, DanglingLink, LinkToVictim, Unreadable };
  struct Row {
    const char* Name;
    Kind Existing;
    const char* Answer;
  };
  const Row rows[] = {
      {"regular file, yes", Kind::Regular, "y"},
      {"regular file, no", Kind::Regular, "n"},
      {"regular file, empty line", Kind::Regular, ""},
      {"dangling link, yes", Kind::DanglingLink, "y"},
      {"dangling link, no", Kind::DanglingLink, "n"},
      {"link to another file, yes", Kind::LinkToVictim, "Y"},
      {"link to another file, no", Kind::LinkToVictim, "N"},
      {"unreadable file, no", Kind::Unreadable, "n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    const auto wave = BuildWave(8);
    dir.Write("A.DAT", wave);
    switch (row.Existing) {
      case Kind::Regular:
        dir.Write("mus_0.wav", old);
        break;
      case Kind::Unreadable:
        dir.Write("mus_0.wav", old);
        // The overwrite question must come up even for a file that cannot be read, so its
        // existence cannot be judged by opening it for reading.
        fs::permissions(dir / "mus_0.wav", fs::perms::none);
        break;
      case Kind::DanglingLink:
        // A check that follows the link would find nothing there and skip the question; the
        // expected output asks it all the same.
        fs::create_symlink("missing-target", dir / "mus_0.wav");
        break;
      case Kind::LinkToVictim:
        dir.Write("victim", old);
        fs::create_symlink("victim", dir / "mus_0.wav");
        break;
    }
    // An empty answer is covered too: its first character is the terminating zero, so it counts as
    // no.
    const bool yes = row.Answer[0] == 'y' || row.Answer[0] == 'Y';
    const RunResult run = RunProgram(dir.Path(), {"A.DAT"}, "y\n" + std::string(row.Answer) + "\n");
    EXPECT_EQ(run.Output, std::string(Banner) + WaveFileUpToQuestion("A.DAT", 20) +
                              "y\nПишем в файл: mus_0.wav\n" + std::string(Overwrite) + row.Answer +
                              "\n" + std::string(SecondPassToTheEnd));
    EXPECT_EQ(run.ExitCode, 0);
    const bool wasLink = row.Existing == Kind::DanglingLink || row.Existing == Kind::LinkToVictim;
    // Yes puts a regular file in place of the link, and no leaves the link alone. This needs its
    // own check, since reading mus_0.wav through a surviving link could give the right bytes as
    // well.
    EXPECT_EQ(fs::is_symlink(dir / "mus_0.wav"), wasLink && !yes);
    if (yes) {
      EXPECT_EQ(dir.Read("mus_0.wav"), wave);
    } else if (!wasLink) {
      // The unreadable row removed every permission, so the owner's read right has to return
      // before the content can be compared.
      fs::permissions(dir / "mus_0.wav", fs::perms::owner_read, fs::perm_options::add);
      EXPECT_EQ(dir.Read("mus_0.wav"), old);
    }
    // Saving through the dangling link would have created its target. symlink_status looks at the
    // name itself and does not follow links.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "missing-target")));
    if (row.Existing == Kind::LinkToVictim) {
      EXPECT_EQ(dir.Read("victim"), old);
    }
  }
}

// Opening a FIFO for writing normally blocks until a reader appears, and there is none here, so a
// plain open would hang the run instead of ending it.
TEST(SpineEndToEnd, OutputNameThatIsNoRegularFileEndsTheRunWithOneWithoutWaiting) {
  struct Row {
    const char* Name;
    bool Fifo;
  };
  const Row rows[] = {{"directory", false}, {"FIFO", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    dir.Write("A.DAT", BuildWave(0));
    dir.Write("B.DAT", BuildWave(0));
    if (row.Fifo) {
      ASSERT_EQ(mkfifo((dir / "mus_0.wav").c_str(), 0666), 0);
    } else {
      fs::create_directory(dir / "mus_0.wav");
    }
    // The first two answers save and agree to overwrite. The third would serve B.DAT, but the
    // expected output stops at the error, so B.DAT must not even be listed.
    const RunResult run = RunProgram(dir.Path(), {"A.DAT", "B.DAT"}, "y\ny\ny\n");
    EXPECT_EQ(run.Output, std::string(Banner) + WaveFileUpToQuestion("A.DAT", 12) +
                              "y\nПишем в файл: mus_0.wav\n" + std::string(Overwrite) + "y\n" +
                              std::string(CannotCreate));
    EXPECT_EQ(run.ExitCode, 1);
    // Even after yes, the directory or FIFO must remain what it was, neither removed nor replaced
    // by a file.
    const fs::file_status status = fs::symlink_status(dir / "mus_0.wav");
    EXPECT_EQ(status.type(), row.Fifo ? fs::file_type::fifo : fs::file_type::directory);
  }
}

TEST(SpineEndToEnd, OutputFileThatCannotBeCreatedEndsTheRunWithOne) {
  TempDir dir;
  dir.Write("A.DAT", BuildWave(0));
  dir.Write("B.DAT", BuildWave(0));
  fs::path workDirectory = dir.Path();
  std::string source = "A.DAT";
  std::string next = "B.DAT";
  if (RunningAsRoot()) {
    // Root writes into any directory whatever its mode; /proc takes no new files from anyone.
    workDirectory = "/proc";
    // The run starts in /proc, where output names would be created, so the inputs need absolute
    // paths. The header line shows these paths as given.
    source = (dir / "A.DAT").string();
    next = (dir / "B.DAT").string();
    // O_EXCL makes success mean that a new file was really created, in which case /proc is no help
    // and the test is skipped.
    const int probe = open("/proc/zephran-probe", O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (probe >= 0) {
      close(probe);
      GTEST_SKIP() << "no directory here refuses root a new file";
    }
  } else {
    // Without the write right no new file can be created, while read and execute still let the
    // program list and open A.DAT.
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
  }
  const RunResult run = RunProgram(workDirectory, {source, next}, "y\ny\n");
  // The rights have to come back before the folder is cleaned up, and this happens ahead of the
  // checks so that it does not depend on their outcome.
  fs::permissions(dir.Path(), fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(run.Output, std::string(Banner) + WaveFileUpToQuestion(source, 12) +
                            "y\nПишем в файл: mus_0.wav\n" + std::string(CannotCreate));
  EXPECT_EQ(run.ExitCode, 1);
  // The failed save must leave no empty or partial mus_0.wav behind.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"A.DAT", "B.DAT"}));
}

TEST(SpineEndToEnd, AnswersHoldAcrossFiles) {
  struct Row {
    const char* Name;
    std::string Input;
    std::string SecondFile;  // B.DAT's lines after its report
    std::vector<std::string> Names;
  };
  // The "y" after "s" is bait: if B.DAT brought up a question, it would be answered yes and a file
  // would appear.
  const Row rows[] = {
      {"a saves everything",
       "a\n",
       "Пишем в файл: mus_1.wav\n",
       {"A.DAT", "B.DAT", "mus_0.wav", "mus_1.wav"}},
      {"s skips everything", "s\ny\n", "", {"A.DAT", "B.DAT"}},
  };
  const auto first = BuildWave(0);
  const auto second = BuildWave(2);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    dir.Write("A.DAT", first);
    dir.Write("B.DAT", second);
    const RunResult run = RunProgram(dir.Path(), {"A.DAT", "B.DAT"}, row.Input);
    const bool saves = row.Input[0] == 'a';
    // B.DAT gets its report but no question, so it is built from WaveReport and not from
    // WaveFileUpToQuestion. Its spinner starts again at "-", as it does for each file.
    EXPECT_EQ(run.Output, std::string(Banner) + WaveFileUpToQuestion("A.DAT", 12) +
                              (saves ? "a\nПишем в файл: mus_0.wav\n" : "s\n") +
                              std::string(SecondPassToTheEnd) + "B.DAT  \n\b-" + WaveReport(14, 0) +
                              row.SecondFile + std::string(SecondPassToTheEnd));
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(dir.Names(), row.Names);
    if (saves) {
      EXPECT_EQ(dir.Read("mus_0.wav"), first);
      EXPECT_EQ(dir.Read("mus_1.wav"), second);
    }
  }
}

// Unlike the answer "s", the end of input does not silence later questions: B.DAT's question is
// still printed, followed by an empty echo.
TEST(SpineEndToEnd, EndOfInputListsEveryFindAndSavesNothing) {
  TempDir dir;
  dir.Write("A.DAT", BuildWave(0));
  dir.Write("B.DAT", BuildWave(2));
  const RunResult run = RunProgram(dir.Path(), {"A.DAT", "B.DAT"});
  EXPECT_EQ(run.Output, std::string(Banner) + WaveFileUpToQuestion("A.DAT", 12) + "\n" +
                            std::string(SecondPassToTheEnd) + WaveFileUpToQuestion("B.DAT", 14) +
                            "\n" + std::string(SecondPassToTheEnd));
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"A.DAT", "B.DAT"}));
}

// Three waves back to back, so three questions in one file.
TEST(SpineEndToEnd, PipedAnswersAreEchoedAsTheyWereTyped) {
  // The tail is far longer than a usual line buffer, so an answer read in pieces would leave x's
  // behind to answer the next question.
  const std::string longTail(200000, 'x');
  struct Row {
    const char* Name;
    std::string Input;
    std::vector<std::string> Echoes;
    int SavedWave;  // which of the three waves becomes mus_0.wav
  };
  // In the first row the input ends after two answers, so the third question gets an empty echo
  // and saves nothing. In the second, "Y\r" keeps one carriage return in its echo and still counts
  // as yes.
  const Row rows[] = {
      {"trailing carriage return and a last line without a line end",
       "n\r\ny\r",
       {"n", "y", ""},
       1},
      {"only one trailing carriage return is dropped", "Y\r\r\nn\n", {"Y\r", "n", ""}, 0},
      {"a very long line counts by its first letter",
       "n" + longTail + "\ny",
       {"n" + longTail, "y", ""},
       1},
  };
  const std::vector<std::vector<std::uint8_t>> waves = {BuildWave(0), BuildWave(2), BuildWave(4)};
  // The waves are 12, 14 and 16 bytes long, so they start at 0, 0 + 12 = 12 and 12 + 14 = 26.
  const std::int64_t starts[] = {0, 12, 26};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    ByteBuilder file;
    for (const auto& wave : waves) file.Append(wave);
    dir.Write("A.DAT", file.Build());
    const RunResult run = RunProgram(dir.Path(), {"A.DAT"}, row.Input);
    std::string expected = std::string(Banner) + "A.DAT  \n";
    const char* const spins[] = {"\b-", "\b\\", "\b|", "\b/"};
    for (int i = 0; i < 3; ++i) {
      expected += spins[i] + WaveReport(static_cast<std::int64_t>(waves[i].size()), starts[i]) +
                  Asked(row.Echoes[i]);
      // A declined find uses up no number: when the second wave is the first one saved, it still
      // becomes mus_0.wav.
      if (i == row.SavedWave) expected += "Пишем в файл: mus_0.wav\n";
    }
    // Three finds take the first three spinner steps, and the fourth belongs to the pass that
    // reaches the end of the file.
    expected += std::string(spins[3]) + "\b \n";
    EXPECT_EQ(run.Output, expected);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(dir.Read("mus_0.wav"), waves[row.SavedWave]);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"A.DAT", "mus_0.wav"}));
  }
}

}  // namespace
}  // namespace zephran::testing
