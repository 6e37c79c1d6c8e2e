// Writes that fail while a find is copied out: a full disk (ENOSPC, through the in-memory file
// system, copied block by block and inside the file system) and the file size limit (EFBIG,
// for real under `ulimit -f`, where the copy goes inside the system), in the first block and in
// a later one. The output file keeps what was written, and the scan of the file ends.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "faults/child_process.h"
#include "faults/fault_injection.h"
#include "support/e2e.h"

namespace zephran::testing {
namespace {

constexpr std::int64_t WaveAt = 100;
constexpr std::uint32_t WaveSize = 70000;  // blocks of 32,768, 32,768 and 4,464 bytes

const std::string ExpectedOutput =
    "ZEPHRAN 5.0 beta 2\n"
    "GAME.DAT  \n"
    "\b-\b \n"
    "Найден Windows waveform digitized sound\n"
    "Размер: 70000 (00011170h)\n"
    "Смещение от начала файла: 100 (00000064h)\n"
    "Изволите записать (Y/N/A/S)? y\n"
    "Пишем в файл: mus_0.wav\n"
    "\aОшибка записи\n"
    "\b \n";

struct WriteFaultCase {
  const char* Name;
  std::int64_t Room;  // bytes the output file can take
};

// A write that meets the end of the room writes what fits: a block boundary leaves exactly the
// complete blocks, a room inside a block leaves the part of it that fitted as well.
const WriteFaultCase WriteFaultCases[] = {
    {"first block", 0},
    {"second block, at its start", 32768},
    {"second block, inside it", 40000},
    {"last block, inside it", 69000},
};

std::vector<std::uint8_t> GameData(const std::vector<std::uint8_t>& wave) {
  return ByteBuilder().Append(Filler(WaveAt)).Append(wave).Build();
}

TEST(DiskFullWhileCopying, KeepsWhatWasWrittenAndEndsTheFile) {
  const std::vector<std::uint8_t> wave = WaveOfSize(WaveSize);
  for (const WriteFaultCase& row : WriteFaultCases) {
    for (const CopyPath& path : CopyPaths) {
      SCOPED_TRACE(std::string(row.Name) + ", " + path.Name);
      FaultyRun run;
      run.Memory.CopiesInside = path.Inside;
      run.Memory.Add("GAME.DAT", GameData(wave));
      run.Faults.OutputFullAt = row.Room;
      run.Con.Answers = {"y"};
      EXPECT_EQ(run.Start({"GAME.DAT"}), 0);
      EXPECT_EQ(run.Con.Output, ExpectedOutput);
      EXPECT_EQ(NamesIn(run.Memory), (std::vector<std::string>{"GAME.DAT", "mus_0.wav"}));
      EXPECT_EQ(run.Memory.Contents("mus_0.wav"), Slice(wave, 0, row.Room));
    }
  }
}

TEST(FileSizeLimitWhileCopying, KeepsWhatWasWrittenAndEndsTheFile) {
  const std::vector<std::uint8_t> wave = WaveOfSize(WaveSize);
  for (const WriteFaultCase& row : WriteFaultCases) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    dir.Write("GAME.DAT", GameData(wave));
    // The limit holds for the program only; a write beyond it fails with EFBIG because the
    // program ignores SIGXFSZ, which would otherwise end it.
    ChildProcess program(dir.Path(), {"GAME.DAT"}, [&] {
      const rlimit limit{static_cast<rlim_t>(row.Room), static_cast<rlim_t>(row.Room)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    });
    program.Type("y\n");
    program.CloseInput();
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_EQ(program.Output(), ExpectedOutput);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"GAME.DAT", "mus_0.wav"}));
    EXPECT_EQ(dir.Read("mus_0.wav"), Slice(wave, 0, row.Room));
  }
}

}  // namespace
}  // namespace zephran::testing
