// Finds beyond 2 GiB and beyond 4 GiB: the offsets are reported in decimal and in hexadecimal
// (nine digits past 4 GiB), and the saved copies are exact. Once through an in-memory file of
// zeros with the finds planted in it, and once for real in a sparse file. The real scan reads
// all 4 GiB of the holes (a few seconds and as much page cache), so it runs only when
// ZEPHRAN_LARGE_FILE_TESTS is set, as the fuzz stage of CI does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "faults/fault_injection.h"
#include "support/e2e.h"
#include "support/sparse_file.h"

namespace zephran::testing {
namespace {

constexpr std::int64_t BeyondTwoGiB = (std::int64_t{1} << 31) + 100;
constexpr std::int64_t BeyondFourGiB = (std::int64_t{1} << 32) + 100;
constexpr std::uint32_t WaveSize = 1000;

void WriteAt(const std::filesystem::path& path, std::int64_t offset,
             const std::vector<std::uint8_t>& bytes) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(offset);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(file.good());
}

// The output with each run of spinner steps ("\b" and one of - \ | /) replaced by "~", and the
// number of steps in each run.
struct Collapsed {
  std::string Text;
  std::vector<std::size_t> SpinnerRuns;
};

Collapsed CollapseSpinner(const std::string& output) {
  Collapsed collapsed;
  std::size_t i = 0;
  while (i < output.size()) {
    std::size_t steps = 0;
    while (i + 1 < output.size() && output[i] == '\b' &&
           std::string_view("-\\|/").find(output[i + 1]) != std::string_view::npos) {
      ++steps;
      i += 2;
    }
    if (steps > 0) {
      collapsed.Text += '~';
      collapsed.SpinnerRuns.push_back(steps);
    } else {
      collapsed.Text += output[i++];
    }
  }
  return collapsed;
}

std::string WaveReport(std::string_view start) {
  return "\nНайден Windows waveform digitized sound\nРазмер: 1000 (000003E8h)\n"
         "Смещение от начала файла: " +
         std::string(start) + "\nИзволите записать (Y/N/A/S)? y\n";
}

std::string ExpectedTranscript() {
  return "ZEPHRAN 5.0 beta 2\nBIG.DAT  \n~\b " + WaveReport("2147483748 (80000064h)") +
         "Пишем в файл: mus_0.wav\n~\b " + WaveReport("4294967396 (100000064h)") +
         "Пишем в файл: mus_1.wav\n~\b \n";
}

// One step per chunk of 32,768 bytes: up to the chunk of each find, then the rest.
std::vector<std::size_t> ExpectedSpinnerRuns() { return {65537, 65536, 1}; }

// The in-memory file system with one more file, a sparse one, that it opens for reading.
class WithSparseFile final : public FileSystem {
 public:
  WithSparseFile(MemoryFileSystem& files, std::string name,
                 std::function<std::unique_ptr<File>()> open)
      : Files_(files), Name_(std::move(name)), Open_(std::move(open)) {}

  std::unique_ptr<File> OpenForReading(const std::string& path) override {
    return path == Name_ ? Open_() : Files_.OpenForReading(path);
  }
  bool Exists(const std::string& path) override { return path == Name_ || Files_.Exists(path); }
  std::unique_ptr<File> CreateOutput(const std::string& path, CreateMode mode) override {
    return Files_.CreateOutput(path, mode);
  }
  std::unique_ptr<File> CreateScratch() override { return Files_.CreateScratch(); }
  std::unique_ptr<File> OpenForPatching(const std::string& path) override {
    return Files_.OpenForPatching(path);
  }
  bool IsRegularFile(const std::string& path) override {
    return path == Name_ || Files_.IsRegularFile(path);
  }
  std::vector<std::string> ListRegularFiles(const std::string& directory) override {
    std::vector<std::string> names = Files_.ListRegularFiles(directory);
    if (directory.empty()) names.push_back(Name_);
    return names;
  }

 private:
  MemoryFileSystem& Files_;
  std::string Name_;
  std::function<std::unique_ptr<File>()> Open_;
};

bool LargeFileTestsWanted() { return std::getenv("ZEPHRAN_LARGE_FILE_TESTS") != nullptr; }

TEST(BeyondFourGiB, FindsAreReportedAtTheirOffsetsAndSavedExactly) {
#ifndef __OPTIMIZE__
  // The scan of 4 GiB from memory takes a third of a second when optimised, but many seconds
  // in a debug build with sanitizers.
  if (!LargeFileTestsWanted()) {
    GTEST_SKIP() << "unoptimised build: set ZEPHRAN_LARGE_FILE_TESTS=1 to scan 4 GiB";
  }
#endif
  const std::vector<std::uint8_t> first = WaveOfSize(WaveSize);
  std::vector<std::uint8_t> second = WaveOfSize(WaveSize);
  second.back() = '!';  // the two copies differ
  FakeConsole console;
  console.Answers = {"y", "y"};
  MemoryFileSystem memory;
  WithSparseFile files(memory, "BIG.DAT", [&] {
    return std::make_unique<SparseFile>(
        BeyondFourGiB + WaveSize + 100,
        std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>>{{BeyondTwoGiB, first},
                                                                        {BeyondFourGiB, second}});
  });
  RunState run(console, files);
  EXPECT_EQ(RunZephran(run, std::vector<std::string>{"BIG.DAT", "/wav"}), 0);
  const Collapsed output = CollapseSpinner(console.Output);
  EXPECT_EQ(output.Text, ExpectedTranscript());
  EXPECT_EQ(output.SpinnerRuns, ExpectedSpinnerRuns());
  EXPECT_EQ(memory.Contents("mus_0.wav"), first);
  EXPECT_EQ(memory.Contents("mus_1.wav"), second);
}

TEST(LargeFile, FindsBeyondTwoAndFourGiBAreReportedAtTheirOffsetsAndSavedExactly) {
  if (!LargeFileTestsWanted()) {
    GTEST_SKIP() << "set ZEPHRAN_LARGE_FILE_TESTS=1 to scan a 4 GiB sparse file";
  }
  TempDir dir;
  const std::vector<std::uint8_t> first = WaveOfSize(WaveSize);
  std::vector<std::uint8_t> second = WaveOfSize(WaveSize);
  second.back() = '!';  // the two copies differ
  dir.Write("BIG.DAT", {});
  std::filesystem::resize_file(dir / "BIG.DAT", BeyondFourGiB + WaveSize + 100);
  WriteAt(dir / "BIG.DAT", BeyondTwoGiB, first);
  WriteAt(dir / "BIG.DAT", BeyondFourGiB, second);

  const RunResult run = RunProgram(dir.Path(), {"BIG.DAT", "/wav"}, "y\ny\n");
  EXPECT_EQ(run.ExitCode, 0);
  const Collapsed output = CollapseSpinner(run.Output);
  EXPECT_EQ(output.Text, ExpectedTranscript());
  EXPECT_EQ(output.SpinnerRuns, ExpectedSpinnerRuns());
  EXPECT_EQ(dir.Read("mus_0.wav"), first);
  EXPECT_EQ(dir.Read("mus_1.wav"), second);
}

}  // namespace
}  // namespace zephran::testing
