// The TWILIGHT ZONE patch of a saved copy whose name has meanwhile vanished or been taken by
// something else: the patch opens the name without following a link and without creating it,
// so it writes into nothing but a regular file of that name, and never waits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "console/posix.h"
#include "faults/fault_injection.h"
#include "support/e2e.h"
#include "support/mod_fixture.h"

namespace zephran::testing {
namespace {

namespace fs = std::filesystem;

// Runs the program's code in `directory` as its current directory, on the real file system.
class InDirectory {
 public:
  explicit InDirectory(const fs::path& directory) : Previous_(fs::current_path()) {
    fs::current_path(directory);
  }
  ~InDirectory() { fs::current_path(Previous_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path Previous_;
};

constexpr std::size_t ModuleAt = 100;
const ModFixture Twilight{.Title = "twilight", .Tag = "6TZ "};
const std::vector<std::uint8_t> Other = ToBytes(std::string(1200, 'o'));

const std::string Report =
    "ZEPHRAN 5.0 beta 2\n"
    "GAME.DAT  \n"
    "\b-\b \n"
    "Найден MOD от TWILIGHT ZONE\n"
    "Число каналов: 6\n"
    "Название: twilight            \n"
    "Размер: 2652 (00000A5Ch)\n"
    "Смещение от начала файла: 100 (00000064h)\n"
    "Изволите записать (Y/N/A/S)? y\n"
    "Пишем в файл: mus_0.mod\n";
// The write error ends the scan of the file: the next pass finds no bytes left.
const std::string PatchFailed = "\aОшибка записи\n\b \n";

void MakeFifo(const char* path) { ASSERT_EQ(mkfifo(path, 0644), 0); }

void WriteBytes(const char* path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

struct ReplacedCase {
  const char* Name;
  std::function<void()> Replace;  // runs in the directory when the patch is about to open
  std::string Tail;
  std::function<void(const TempDir&)> Check;
};

TEST(TwilightZonePatch, NeverFollowsALinkNeverCreatesAndNeverWaits) {
  const ReplacedCase cases[] = {
      {"vanished", [] { fs::remove("mus_0.mod"); }, PatchFailed,
       [](const TempDir& dir) { EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "mus_0.mod"))); }},
      {"replaced by a link to another file",
       [] {
         fs::remove("mus_0.mod");
         WriteBytes("other", Other);
         fs::create_symlink("other", "mus_0.mod");
       },
       PatchFailed,
       [](const TempDir& dir) {
         EXPECT_EQ(fs::read_symlink(dir / "mus_0.mod"), "other");
         EXPECT_EQ(dir.Read("other"), Other);
       }},
      {"replaced by a dangling link",
       [] {
         fs::remove("mus_0.mod");
         fs::create_symlink("nowhere", "mus_0.mod");
       },
       PatchFailed,
       [](const TempDir& dir) { EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "nowhere"))); }},
      {"replaced by a FIFO",
       [] {
         fs::remove("mus_0.mod");
         MakeFifo("mus_0.mod");
       },
       PatchFailed,
       [](const TempDir& dir) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "mus_0.mod"))); }},
      {"replaced by a directory",
       [] {
         fs::remove("mus_0.mod");
         fs::create_directory("mus_0.mod");
       },
       PatchFailed, [](const TempDir& dir) { EXPECT_TRUE(fs::is_empty(dir / "mus_0.mod")); }},
      // Nothing tells another regular file of that name from the copy: it gets the patch.
      {"replaced by another regular file",
       [] {
         fs::remove("mus_0.mod");
         WriteBytes("mus_0.mod", Other);
       },
       "\b\\\b \n",
       [](const TempDir& dir) {
         std::vector<std::uint8_t> patched = Other;
         std::copy_n("CHN", 3, patched.begin() + 1081);
         EXPECT_EQ(dir.Read("mus_0.mod"), patched);
       }},
  };
  const std::vector<std::uint8_t> module = Twilight.Build();
  ASSERT_EQ(module.size(), 2652u);
  for (const ReplacedCase& row : cases) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    dir.Write("GAME.DAT", ByteBuilder().Append(Filler(ModuleAt)).Append(module).Build());
    {
      InDirectory inside(dir.Path());
      FakeConsole console;
      console.Answers = {"y"};
      PosixConsole terminal;
      PosixFileSystem disk(terminal);
      PlantedFaults faults{.BeforePatch = [&](const std::string&) { row.Replace(); }};
      FaultyFileSystem files(disk, faults);
      RunState run(console, files);
      EXPECT_EQ(RunZephran(run, std::vector<std::string>{"GAME.DAT"}), 0);
      EXPECT_EQ(console.Output, Report + row.Tail);
    }
    row.Check(dir);
  }
}

}  // namespace
}  // namespace zephran::testing
