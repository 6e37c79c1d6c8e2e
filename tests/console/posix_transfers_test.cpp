// The real file layer's reads ahead (made on a thread of their own) and copies inside the
// system (copy_file_range): they move the bytes a plain read and write would move.
#include <gtest/gtest.h>

#include <algorithm>

#include "console/posix.h"
#include "support/deadline.h"
#include "support/e2e.h"
#include "support/fakes.h"

namespace zephran::testing {
namespace {

constexpr std::size_t SourceSize = 100000;

// Bytes that differ from their neighbours, so that a misplaced stretch shows.
std::vector<std::uint8_t> Counting(std::size_t size) {
  // The product alone would repeat every 256 bytes; the quotient shifts each repetition. Byte 0 is
  // 0, while byte 256 is 1792 + 1 = 1793, stored as 1.
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Member order matters: Source is filled before the constructor's body writes it to disk, and
// Console exists before Files is built on it. Destruction runs in reverse, so the directory goes
// last.
struct PosixFiles {
  PosixFiles() { Dir.Write("SOURCE.DAT", Source); }
  std::unique_ptr<File> Open() { return Files.OpenForReading((Dir / "SOURCE.DAT").string()); }

  TempDir Dir;
  std::vector<std::uint8_t> Source = Counting(SourceSize);
  PosixConsole Console;
  PosixFileSystem Files{Console};
};

struct Stretch {
  const char* Name;
  std::int64_t Position;
  std::size_t Size;
};

// Measured against the 100000 bytes of the source: the second stretch finds 10000 of its 50000
// bytes, and the third starts past the end and finds none.
const Stretch Stretches[] = {
    {"inside the file", 1000, 50000},
    {"running past the end", 90000, 50000},
    {"beyond the end", 200000, 10},
    {"nothing", 5, 0},
};

TEST(PosixReadAhead, MovesWhatAReadAtTheSamePlaceMoves) {
  PosixFiles posix;
  const std::unique_ptr<File> file = posix.Open();
  ASSERT_NE(file, nullptr);
  // One after the other on the same file, as the scan makes them.
  for (const Stretch& row : Stretches) {
    SCOPED_TRACE(row.Name);
    // Both buffers start with the same filler, so comparing them whole also covers the part past
    // the end of the file, where a stray write by one read would show.
    std::vector<std::uint8_t> ahead(row.Size, 0xEE);
    std::vector<std::uint8_t> plain(row.Size, 0xEE);
    file->StartReadAhead(row.Position, ahead);
    const std::size_t moved = file->FinishReadAhead();
    EXPECT_EQ(moved, file->ReadAt(row.Position, plain));
    EXPECT_EQ(ahead, plain);
  }
}

// FinishReadAhead is not called here, so destroying the file has to wait for the read. The buffer
// is declared outside the block because the reading thread may write to it until then.
TEST(PosixReadAhead, AReadInFlightEndsBeforeItsFileIsClosed) {
  PosixFiles posix;
  std::vector<std::uint8_t> ahead(SourceSize);
  {
    const std::unique_ptr<File> file = posix.Open();
    ASSERT_NE(file, nullptr);
    file->StartReadAhead(0, ahead);
  }
  EXPECT_EQ(ahead, posix.Source);
}

TEST(PosixCopyInside, CopiesTheRangeAsFarAsTheSourceGoes) {
  struct Row {
    const char* Name;
    std::int64_t Position;
    std::int64_t OutputPosition;
    std::int64_t Count;
    std::int64_t Copied;
  };
  const Row rows[] = {
      {"the whole file", 0, 0, SourceSize, SourceSize},
      {"a range from inside", 12345, 0, 40000, 40000},
      {"to a later place of the output", 10, 3, 100, 100},
      {"a range that runs past the end", 90000, 0, 20000, 10000},
      {"nothing", 10, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // A new directory for each row, since CreateMode::New needs mus_0.wav to be a free name.
    PosixFiles posix;
    const std::unique_ptr<File> source = posix.Open();
    const std::unique_ptr<File> output =
        posix.Files.CreateOutput((posix.Dir / "mus_0.wav").string(), CreateMode::New);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(output, nullptr);
    {
      const Deadline deadline(30);  // a copy that takes no end of the source for a failure
      EXPECT_EQ(source->CopyTo(*output, row.Position, row.OutputPosition, row.Count), row.Copied);
    }
    // Starts as zeros, which is what the gap before OutputPosition must read as. For position 10
    // to 3 with 100 bytes, the output is 103 long: three zeros, then source bytes 10 to 109.
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(row.OutputPosition + row.Copied));
    std::copy_n(posix.Source.begin() + row.Position, row.Copied,
                expected.begin() + row.OutputPosition);
    EXPECT_EQ(posix.Dir.Read("mus_0.wav"), expected);
  }
}

TEST(PosixCopyInside, AnOutputCutBackKeepsItsStart) {
  PosixFiles posix;
  const std::unique_ptr<File> source = posix.Open();
  const std::unique_ptr<File> output =
      posix.Files.CreateOutput((posix.Dir / "mus_0.wav").string(), CreateMode::New);
  ASSERT_NE(output, nullptr);
  ASSERT_EQ(source->CopyTo(*output, 0, 0, 40000), 40000);
  // Cuts 40000 copied bytes back to 32768; the comparison checks both the new length and the bytes
  // kept.
  EXPECT_TRUE(output->Truncate(32768));
  EXPECT_EQ(posix.Dir.Read("mus_0.wav"),
            std::vector<std::uint8_t>(posix.Source.begin(), posix.Source.begin() + 32768));
  // A negative length is refused with false.
  EXPECT_FALSE(output->Truncate(-1));
}

TEST(PosixCopyInside, NothingIsCopiedIntoAFileOfAnotherKind) {
  PosixFiles posix;
  const std::unique_ptr<File> source = posix.Open();
  MemoryFileSystem memory;
  const std::unique_ptr<File> output = memory.CreateOutput("mus_0.wav", CreateMode::New);
  // The source has the 100 bytes, but the output belongs to the in-memory file system: the copy
  // must report 0 and leave it empty.
  EXPECT_EQ(source->CopyTo(*output, 0, 0, 100), 0);
  EXPECT_EQ(memory.Contents("mus_0.wav"), std::vector<std::uint8_t>{});
}

}  // namespace
}  // namespace zephran::testing
