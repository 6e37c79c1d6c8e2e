// The Windows file layer: files by handle with 64-bit positions, shared so that other programs
// may change a file under scan, outputs created exclusively, directory listings in UTF-8.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <tuple>

#include "console/win32.h"
#include "support/e2e.h"

namespace zephran::testing {
namespace {

namespace fs = std::filesystem;

// Copies the UTF-8 code units one by one from char8_t to char. The path's string() would give the
// native narrow encoding instead, which on Windows need not hold Cyrillic names.
std::string Utf8Path(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// Files is built on Console, so Console must stay declared before it: members are constructed in
// this order and destroyed in reverse. Files opened in a test body are local to it and close
// before any of these members goes.
class Win32FilesTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return Utf8Path(Dir.Path()) + "\\" + name; }

  TempDir Dir;
  Win32Console Console;
  Win32FileSystem Files{Console};
};

TEST_F(Win32FilesTest, ANewOutputIsNeverCreatedOverAnExistingName) {
  const std::vector<std::uint8_t> taken = ToBytes("a file that appeared meanwhile");
  Dir.Write("TAKEN.WAV", taken);
  EXPECT_EQ(Files.CreateOutput(PathOf("TAKEN.WAV"), CreateMode::New), nullptr);
  // A null result alone would not show that the old contents survived the refused creation.
  EXPECT_EQ(Dir.Read("TAKEN.WAV"), taken);

  const std::unique_ptr<File> fresh = Files.CreateOutput(PathOf("mus_0.wav"), CreateMode::New);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->Size(), 0);
}

TEST_F(Win32FilesTest, ReplacingARegularFileEmptiesItInPlace) {
  // The old contents are longer than the three bytes written later, so a file that was not emptied
  // would show a leftover tail.
  Dir.Write("mus_0.wav", ToBytes("old contents, longer than the new"));
  const std::unique_ptr<File> output = Files.CreateOutput(PathOf("mus_0.wav"), CreateMode::Replace);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->Size(), 0);
  const std::vector<std::uint8_t> fresh = ToBytes("new");
  EXPECT_EQ(output->WriteAt(0, fresh), fresh.size());
  // The output is still open here, so it must share reading, and what was written must be visible
  // before it is closed.
  EXPECT_EQ(Dir.Read("mus_0.wav"), fresh);
}

// Existing and being a regular file are separate answers: both names exist, yet neither may be
// opened for reading or patching. Replace must also refuse the directory and leave it standing.
TEST_F(Win32FilesTest, NamesThatAreNoRegularFileAreNeitherOpenedNorCreated) {
  fs::create_directory(Dir / "FOLDER.DAT");
  struct Row {
    const char* Name;
    std::string Path;
  };
  const Row rows[] = {
      {"a directory", PathOf("FOLDER.DAT")},
      {"the null device", "NUL"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_TRUE(Files.Exists(row.Path));
    EXPECT_FALSE(Files.IsRegularFile(row.Path));
    EXPECT_EQ(Files.OpenForReading(row.Path), nullptr);
    EXPECT_EQ(Files.OpenForPatching(row.Path), nullptr);
  }
  EXPECT_EQ(Files.CreateOutput(PathOf("FOLDER.DAT"), CreateMode::Replace), nullptr);
  EXPECT_TRUE(fs::is_directory(Dir / "FOLDER.DAT"));
}

TEST_F(Win32FilesTest, NamesThatNameNothingDoNotExist) {
  // The second path lacks its directory as well as its file. Windows reports the two cases with
  // different error codes, and both must mean that nothing is there.
  for (const std::string& path : {PathOf("GONE.DAT"), PathOf("NO\\SUCH\\DIR.DAT")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(Files.Exists(path));
    EXPECT_FALSE(Files.IsRegularFile(path));
    EXPECT_EQ(Files.OpenForReading(path), nullptr);
  }
}

// The handle under scan must share writing, or the second open fails, and share deletion, or the
// rename and the delete fail. It stays open through all of them.
TEST_F(Win32FilesTest, AFileUnderScanMayBeWrittenRenamedAndDeletedByOthers) {
  Dir.Write("GAME.DAT", ToBytes("0123456789"));
  const std::unique_ptr<File> scanned = Files.OpenForReading(PathOf("GAME.DAT"));
  ASSERT_NE(scanned, nullptr);
  {
    // The inner block closes this writer before the rename, so that the rename depends on the
    // sharing of the scanned handle alone.
    const std::unique_ptr<File> other = Files.OpenForPatching(PathOf("GAME.DAT"));
    ASSERT_NE(other, nullptr);
    const std::vector<std::uint8_t> changed = ToBytes("AB");
    EXPECT_EQ(other->WriteAt(4, changed), changed.size());
  }
  // Sees the change made through the other handle: AB at position 4 turns 0123456789 into
  // 0123AB6789.
  std::vector<std::uint8_t> seen(10);
  EXPECT_EQ(scanned->ReadAt(0, seen), seen.size());
  EXPECT_EQ(seen, ToBytes("0123AB6789"));
  EXPECT_TRUE(
      MoveFileW((Dir / "GAME.DAT").wstring().c_str(), (Dir / "MOVED.DAT").wstring().c_str()));
  EXPECT_TRUE(DeleteFileW((Dir / "MOVED.DAT").wstring().c_str()));
}

TEST_F(Win32FilesTest, PositionsBeyondFourGiBReachTheirBytes) {
  const std::unique_ptr<File> file = Files.CreateOutput(PathOf("BIG.DAT"), CreateMode::New);
  ASSERT_NE(file, nullptr);
  const std::int64_t beyond = (std::int64_t{5} << 30) + 3;  // the low 32 bits alone would say 3
  const std::vector<std::uint8_t> planted = ToBytes("planted far out");
  ASSERT_EQ(file->WriteAt(beyond, planted), planted.size());
  // Goes back to a low position after the far write, so each call must obey its own position and
  // not continue from the last one. The size below stays that of the far write.
  ASSERT_EQ(file->WriteAt(3, ToBytes("near")), 4u);
  EXPECT_EQ(file->Size(), beyond + static_cast<std::int64_t>(planted.size()));
  std::vector<std::uint8_t> back(planted.size() + 4);  // reads across the end stop there
  // Asks for 19 bytes where 15 are left. The four spare bytes are cut off before the contents are
  // compared.
  EXPECT_EQ(file->ReadAt(beyond, back), planted.size());
  back.resize(planted.size());
  EXPECT_EQ(back, planted);
  EXPECT_TRUE(file->Truncate(0));
  EXPECT_EQ(file->Size(), 0);
}

TEST_F(Win32FilesTest, ReadsAheadMoveWhatReadsAtTheSamePlaceMove) {
  std::vector<std::uint8_t> bytes(100000);
  // Neighbouring bytes differ by 7 modulo 256, so a read that is off by a few bytes shows in the
  // comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  Dir.Write("GAME.DAT", bytes);
  const std::unique_ptr<File> file = Files.OpenForReading(PathOf("GAME.DAT"));
  ASSERT_NE(file, nullptr);
  struct Row {
    std::int64_t Position;
    std::size_t Count;
  };
  // The file has 100000 bytes: the first read lies inside it, the second has 1000 bytes left to
  // read, the third starts past the end and the last has a negative position. The count is not
  // written down here; it must equal what ReadAt gives.
  for (const Row row : {Row{0, 4096}, Row{99000, 4096}, Row{200000, 16}, Row{-1, 16}}) {
    SCOPED_TRACE(row.Position);
    std::vector<std::uint8_t> ahead(row.Count);
    std::vector<std::uint8_t> direct(row.Count);
    file->StartReadAhead(row.Position, ahead);
    // The buffer must outlive the read and is not looked at until this call has finished it.
    const std::size_t moved = file->FinishReadAhead();
    EXPECT_EQ(moved, file->ReadAt(row.Position, direct));
    // Both buffers start as zeros, so whole buffers can be compared, including the part that a
    // short read leaves alone.
    EXPECT_EQ(ahead, direct);
  }
}

TEST_F(Win32FilesTest, IdentitiesTellOneFileFromAnotherAndAWriteFromNone) {
  // Both files have the same size and contents, so neither can be what tells them apart.
  Dir.Write("GAME.DAT", std::vector<std::uint8_t>(5000, 'x'));
  Dir.Write("OTHER.DAT", std::vector<std::uint8_t>(5000, 'x'));
  const std::unique_ptr<File> file = Files.OpenForReading(PathOf("GAME.DAT"));
  const std::unique_ptr<File> other = Files.OpenForReading(PathOf("OTHER.DAT"));
  ASSERT_TRUE(file && other);
  const std::optional<FileIdentity> first = file->Identify();
  const std::optional<FileIdentity> again = file->Identify();
  const std::optional<FileIdentity> another = other->Identify();
  ASSERT_TRUE(first && again && another);
  // The comparison of the two identities leaves out TakenAtNs, which may differ between two calls
  // on an unchanged file.
  EXPECT_EQ(first->Size, 5000);
  EXPECT_EQ(std::tie(first->Device, first->Inode, first->ModifiedNs, first->ChangedNs),
            std::tie(again->Device, again->Inode, again->ModifiedNs, again->ChangedNs));
  EXPECT_NE(first->Inode, another->Inode);
  // The clock of the identity and the file's times count from the same epoch.
  EXPECT_LT(first->TakenAtNs - first->ModifiedNs, std::int64_t{600} * 1'000'000'000);
  // A file time may run ahead of the clock by up to the granularity, so the identity may seem
  // taken slightly before the write.
  EXPECT_GE(first->TakenAtNs, first->ModifiedNs - first->GranularityNs);
  // Written just now: no later identity may vouch for what was read before.
  const std::unique_ptr<File> writer = Files.OpenForPatching(PathOf("GAME.DAT"));
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(writer->WriteAt(5000, ToBytes("more")), 4u);
  // Taken through the reading handle, which must notice the four bytes that another handle
  // appended: 5000 + 4 = 5004.
  const std::optional<FileIdentity> after = file->Identify();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->Size, 5004);
  EXPECT_FALSE(ProvablyUnchanged(*first, *after));
}

TEST_F(Win32FilesTest, ListingsHoldRegularFilesOnlyWithTheirNamesInUtf8) {
  Dir.Write("GAME.DAT", {});
  Dir.Write("ИГРА.ДАТ", {});
  fs::create_directory(Dir / "SUB.DAT");
  // The prefix carries its own separator, and both kinds must give the same listing.
  for (const std::string& prefix : {Utf8Path(Dir.Path()) + "\\", Utf8Path(Dir.Path()) + "/"}) {
    SCOPED_TRACE(prefix);
    std::vector<std::string> names = Files.ListRegularFiles(prefix);
    // The order of a listing is not part of what is tested. Sorted by bytes, the ASCII name comes
    // before the Cyrillic one.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"GAME.DAT", "ИГРА.ДАТ"}));
  }
  // A directory that does not exist gives an empty list.
  EXPECT_TRUE(Files.ListRegularFiles(PathOf("NO_SUCH_DIR\\")).empty());
}

}  // namespace
}  // namespace zephran::testing
