// The real file layer's output files: a new one is created exclusively, so a name that appears
// between the existence check and the creation (a file, or a link to one) is never written.
#include <gtest/gtest.h>

#include <filesystem>

#include "console/posix.h"
#include "support/e2e.h"

namespace zephran::testing {
namespace {

namespace fs = std::filesystem;

TEST(PosixOutputFiles, ANewOutputIsNeverCreatedOverANameThatAppearedMeanwhile) {
  const std::vector<std::uint8_t> taken = ToBytes("a file that appeared meanwhile");
  const std::vector<std::uint8_t> target = ToBytes("a link's target");
  struct Row {
    const char* Name;
    const char* Output;
  };
  const Row rows[] = {
      {"a regular file", "TAKEN.WAV"},
      {"a link to a regular file", "LINKED.WAV"},
      {"a dangling link", "DANGLING.WAV"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    dir.Write("TAKEN.WAV", taken);
    dir.Write("TARGET", target);
    fs::create_symlink("TARGET", dir / "LINKED.WAV");
    fs::create_symlink("GONE", dir / "DANGLING.WAV");
    PosixConsole console;
    PosixFileSystem files(console);
    EXPECT_EQ(files.CreateOutput((dir / row.Output).string(), CreateMode::New), nullptr);
    EXPECT_EQ(dir.Read("TAKEN.WAV"), taken);
    EXPECT_EQ(dir.Read("TARGET"), target);
    EXPECT_EQ(fs::read_symlink(dir / "LINKED.WAV"), "TARGET");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "GONE")));
  }
}

TEST(PosixOutputFiles, ANewOutputUnderAFreeNameIsAnEmptyRegularFile) {
  TempDir dir;
  PosixConsole console;
  PosixFileSystem files(console);
  const std::unique_ptr<File> output =
      files.CreateOutput((dir / "mus_0.wav").string(), CreateMode::New);
  ASSERT_NE(output, nullptr);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "mus_0.wav")));
  EXPECT_EQ(output->Size(), 0);
}

}  // namespace
}  // namespace zephran::testing
