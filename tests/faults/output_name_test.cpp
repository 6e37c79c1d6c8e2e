// Output files that cannot be created, and output names that exist as something other than a
// regular file: a symbolic link, a dangling one, a directory, a FIFO. Nothing is ever written
// through a link, and the program never blocks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "faults/child_process.h"
#include "faults/fault_injection.h"
#include "support/e2e.h"

namespace zephran::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t WaveSize = 1000;

std::string ReportUpToTheName(std::string_view path) {
  return "ZEPHRAN 5.0 beta 2\n" + std::string(path) +
         "  \n\b-\b \n"
         "Найден Windows waveform digitized sound\n"
         "Размер: 1000 (000003E8h)\n"
         "Смещение от начала файла: 100 (00000064h)\n"
         "Изволите записать (Y/N/A/S)? y\n"
         "Пишем в файл: mus_0.wav\n";
}

constexpr std::string_view CannotCreate = "\aНе могу открыть файл на запись\n";
constexpr std::string_view OverwriteQuestion =
    "\aФайл с таким именем уже существует. Перезаписать? (Y/N)\n";

std::vector<std::uint8_t> GameData() {
  return ByteBuilder().Append(Filler(100)).Append(WaveOfSize(WaveSize)).Append(Filler(10)).Build();
}

// The file is not created, the run ends at once with exit code 1: NEXT.DAT is never scanned and
// GAME.DAT gets no end-of-file line.
TEST(OutputCannotBeCreated, InAReadOnlyDirectoryEndsTheRunWithExitCode1) {
  TempDir dir;
  dir.Write("GAME.DAT", GameData());
  dir.Write("NEXT.DAT", Filler(10));
  fs::permissions(dir.Path(),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  fs::permissions(dir.Path(), fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::add);
  // A read-only directory does not stop the superuser; the program then runs as nobody.
  TempDir bin;
  ChildProcess program(dir.Path(), {"GAME.DAT", "NEXT.DAT"}, RunAsNobodyIfSuperuser,
                       ProgramForEveryone(bin.Path()));
  program.Type("y\n");
  program.CloseInput();
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_EQ(program.Output(), ReportUpToTheName("GAME.DAT") + std::string(CannotCreate));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"GAME.DAT", "NEXT.DAT"}));
}

TEST(OutputCannotBeCreated, InACurrentDirectoryThatWasRemovedEndsTheRunWithExitCode1) {
  TempDir dir;
  dir.Write("GAME.DAT", GameData());
  fs::create_directory(dir / "gone");
  const std::string game = (dir / "GAME.DAT").string();
  ChildProcess program(dir / "gone", {game}, [&] {
    if (rmdir((dir / "gone").c_str()) != 0) _exit(126);
  });
  program.Type("y\n");
  program.CloseInput();
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_EQ(program.Output(), ReportUpToTheName(game) + std::string(CannotCreate));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"GAME.DAT"});
}

struct NameInTheWayCase {
  const char* Name;
  std::function<void(const TempDir&)> Make;  // makes what stands at mus_0.wav
  std::string Answer;                        // to the overwrite question
  int ExitCode;
  std::string Tail;  // the output after the overwrite question and its answer
  std::function<void(const TempDir&)> Check;
};

// Stops at the first failed check: reading a name that is still a FIFO would wait for ever.
void ExpectRegularFileHoldingTheWave(const TempDir& dir) {
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "mus_0.wav")));
  EXPECT_EQ(dir.Read("mus_0.wav"), Slice(GameData(), 100, WaveSize));
}

void MakeFifo(const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }

TEST(OutputNameInTheWay, IsAskedAboutAndNeverWrittenThroughOrWaitedOn) {
  const std::string finishedScan = "\b\\\b \n";
  const std::string cannotCreate(CannotCreate);
  const std::vector<std::uint8_t> target = ToBytes("the link's target");
  const NameInTheWayCase cases[] = {
      {"link to a file, replaced",
       [&](const TempDir& dir) {
         dir.Write("target", target);
         fs::create_symlink("target", dir / "mus_0.wav");
       },
       "y", 0, finishedScan,
       [&](const TempDir& dir) {
         ExpectRegularFileHoldingTheWave(dir);
         EXPECT_EQ(dir.Read("target"), target);
       }},
      {"link to a file, kept",
       [&](const TempDir& dir) {
         dir.Write("target", target);
         fs::create_symlink("target", dir / "mus_0.wav");
       },
       "n", 0, finishedScan,
       [&](const TempDir& dir) {
         EXPECT_EQ(fs::read_symlink(dir / "mus_0.wav"), "target");
         EXPECT_EQ(dir.Read("target"), target);
       }},
      {"dangling link, replaced",
       [](const TempDir& dir) { fs::create_symlink("nowhere", dir / "mus_0.wav"); }, "y", 0,
       finishedScan,
       [](const TempDir& dir) {
         ExpectRegularFileHoldingTheWave(dir);
         EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "nowhere")));
       }},
      {"link to a FIFO, replaced",
       [](const TempDir& dir) {
         MakeFifo(dir / "pipe");
         fs::create_symlink("pipe", dir / "mus_0.wav");
       },
       "y", 0, finishedScan,
       [](const TempDir& dir) {
         ExpectRegularFileHoldingTheWave(dir);
         EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
       }},
      {"directory", [](const TempDir& dir) { fs::create_directory(dir / "mus_0.wav"); }, "y", 1,
       cannotCreate,
       [](const TempDir& dir) {
         EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir / "mus_0.wav")));
         EXPECT_TRUE(fs::is_empty(dir / "mus_0.wav"));
       }},
      {"FIFO, overwrite", [](const TempDir& dir) { MakeFifo(dir / "mus_0.wav"); }, "y", 1,
       cannotCreate,
       [](const TempDir& dir) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "mus_0.wav"))); }},
      {"FIFO, kept", [](const TempDir& dir) { MakeFifo(dir / "mus_0.wav"); }, "n", 0, finishedScan,
       [](const TempDir& dir) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "mus_0.wav"))); }},
  };
  for (const NameInTheWayCase& row : cases) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    dir.Write("GAME.DAT", GameData());
    row.Make(dir);
    ChildProcess program(dir.Path(), {"GAME.DAT"});
    program.Type("y\n" + row.Answer + "\n");
    program.CloseInput();
    // A FIFO opened for writing would wait for a reader that never comes.
    ASSERT_EQ(program.WaitForExit(), row.ExitCode);
    EXPECT_EQ(program.Output(), ReportUpToTheName("GAME.DAT") + std::string(OverwriteQuestion) +
                                    row.Answer + "\n" + row.Tail);
    row.Check(dir);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace zephran::testing
