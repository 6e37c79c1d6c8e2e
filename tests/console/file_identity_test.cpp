// When two identities of a file prove that nothing wrote to it in between, and what the real
// file layer tells of a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "console/files.h"
#include "console/posix.h"
#include "support/e2e.h"

namespace zephran::testing {
namespace {

// In nanoseconds, the unit of the identity's Ns fields.
constexpr std::int64_t Second = 1'000'000'000;

// A file written 100 seconds before it was first asked about, on a file system whose times are
// kept to two seconds.
FileIdentity Settled() {
  // Both times lie at 900 s and the question at 1000 s, so their age of 100 s far exceeds the 2 s
  // granularity. Two unaltered copies are therefore provably unchanged, and a row that expects
  // false gets it from its own change alone.
  return {.Device = 8,
          .Inode = 1234,
          .Size = 5000,
          .ModifiedNs = 900 * Second,
          .ChangedNs = 900 * Second,
          .TakenAtNs = 1000 * Second,
          .GranularityNs = 2 * Second};
}

TEST(FileIdentity, OnlyTheSameStateWithTimesOlderThanTheGranularityProvesNoChange) {
  struct Row {
    const char* Name;
    // Takes both identities because some rows must move a time equally in each: the two then still
    // agree, and only the time's age against TakenAtNs can decide.
    std::function<void(FileIdentity& earlier, FileIdentity& later)> Change;
    bool Unchanged;
  };
  const Row rows[] = {
      {"the same state, asked later",
       [](FileIdentity&, FileIdentity& later) { later.TakenAtNs += 50 * Second; }, true},
      {"another device", [](FileIdentity&, FileIdentity& later) { ++later.Device; }, false},
      {"another inode", [](FileIdentity&, FileIdentity& later) { ++later.Inode; }, false},
      {"another size", [](FileIdentity&, FileIdentity& later) { --later.Size; }, false},
      {"a later modification", [](FileIdentity&, FileIdentity& later) { ++later.ModifiedNs; },
       false},
      {"a later status change", [](FileIdentity&, FileIdentity& later) { ++later.ChangedNs; },
       false},
      {"an earlier modification time set back",
       [](FileIdentity&, FileIdentity& later) { later.ModifiedNs -= Second; }, false},
      {"modified just over the granularity before",
       [](FileIdentity& earlier, FileIdentity& later) {
         // 1000 s - 2 s - 1 ns: one nanosecond older than the granularity is already enough.
         earlier.ModifiedNs = later.ModifiedNs = earlier.TakenAtNs - 2 * Second - 1;
       },
       true},
      {"modified exactly the granularity before",
       [](FileIdentity& earlier, FileIdentity& later) {
         // Exactly 998 s. The bound is strict, so an age equal to the granularity proves nothing.
         earlier.ModifiedNs = later.ModifiedNs = earlier.TakenAtNs - 2 * Second;
       },
       false},
      {"status changed within the granularity",
       [](FileIdentity& earlier, FileIdentity& later) {
         // Only the status change moves, to 999 s, while the modification stays at 900 s: one time
         // that is too recent is enough to refuse the proof.
         earlier.ChangedNs = later.ChangedNs = earlier.TakenAtNs - Second;
       },
       false},
      {"times after the first question",
       [](FileIdentity& earlier, FileIdentity& later) {
         // 1001 s, a second after the question, as when the clocks disagree. The age is negative
         // here and must not pass for a large one.
         earlier.ModifiedNs = later.ModifiedNs = earlier.TakenAtNs + Second;
       },
       false},
      {"a coarser file system, times within its granularity",
       [](FileIdentity& earlier, FileIdentity&) { earlier.GranularityNs = 200 * Second; }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // Built anew for each row, so that no change carries over into the next.
    FileIdentity earlier = Settled();
    FileIdentity later = Settled();
    row.Change(earlier, later);
    EXPECT_EQ(ProvablyUnchanged(earlier, later), row.Unchanged);
  }
}

TEST(PosixFileIdentity, TellsTheFileAsTheSystemKeepsIt) {
  TempDir dir;
  dir.Write("GAME.DAT", std::vector<std::uint8_t>(5000, 'x'));
  PosixConsole console;
  PosixFileSystem files(console);
  const std::unique_ptr<File> file = files.OpenForReading((dir / "GAME.DAT").string());
  ASSERT_NE(file, nullptr);
  const std::optional<FileIdentity> identity = file->Identify();
  ASSERT_TRUE(identity);
  struct stat status {};
  // Asks the system by path, apart from the file layer, for the values to compare with.
  ASSERT_EQ(stat((dir / "GAME.DAT").c_str(), &status), 0);
  EXPECT_EQ(identity->Device, static_cast<std::uint64_t>(status.st_dev));
  EXPECT_EQ(identity->Inode, static_cast<std::uint64_t>(status.st_ino));
  EXPECT_EQ(identity->Size, 5000);
  // The system keeps seconds and nanoseconds apart; the identity holds them as one count.
  EXPECT_EQ(identity->ModifiedNs, status.st_mtim.tv_sec * Second + status.st_mtim.tv_nsec);
  EXPECT_EQ(identity->ChangedNs, status.st_ctim.tv_sec * Second + status.st_ctim.tv_nsec);
  // The file was written just before, so its time and the question nearly coincide; the question
  // may seem earlier by up to one granularity.
  EXPECT_GE(identity->TakenAtNs, identity->ModifiedNs - identity->GranularityNs);
  // With a granularity of zero, a write one nanosecond before the question would already count as
  // settled.
  EXPECT_GT(identity->GranularityNs, 0);
}

TEST(PosixFileIdentity, AFileRewrittenInPlaceAtOnceIsNeverProvenUnchanged) {
  // Written and rewritten within moments: the times may come out the same, and the nearness of
  // the first write to the first identity must tell.
  TempDir dir;
  dir.Write("GAME.DAT", std::vector<std::uint8_t>(5000, 'x'));
  PosixConsole console;
  PosixFileSystem files(console);
  const std::unique_ptr<File> file = files.OpenForReading((dir / "GAME.DAT").string());
  ASSERT_NE(file, nullptr);
  const std::optional<FileIdentity> before = file->Identify();
  {
    // Opening for both input and output keeps the contents instead of truncating them. One byte at
    // position 100 is replaced, so neither size nor inode gives the rewrite away. The stream
    // closes at the end of this block, which flushes the byte before the second identity is taken.
    std::fstream rewrite(dir / "GAME.DAT", std::ios::binary | std::ios::in | std::ios::out);
    rewrite.seekp(100);
    rewrite.put('y');
  }
  const std::optional<FileIdentity> after = file->Identify();
  ASSERT_TRUE(before && after);
  EXPECT_EQ(after->Size, 5000);
  // Holds on either path: the times differ, or they agree but lie too close to the first question.
  EXPECT_FALSE(ProvablyUnchanged(*before, *after));
}

}  // namespace
}  // namespace zephran::testing
