/*
 * Backs a run's console and files with plain memory. Opening a name looks it up in Entries and
 * hands out a MemoryFile that shares its MemoryFileData with the entry, so bytes written through a
 * handle show in Contents at once, and transfers are logged where a test can read them. Planted
 * faults sit in the shared data and are consulted at each transfer, so a test may set them after
 * opening. Handles also refer back to the MemoryFileSystem for its clock, so it must outlive them.
 */
#include "support/fakes.h"

#include <algorithm>

#include "run/signature_table.h"

namespace zephran::testing {

// A write that would pass the limit is dropped whole, and the failure sticks. With a limit of 10
// and 8 bytes held, a 3-byte write fails, and so does a 1-byte write after it that would have fit.
void FakeConsole::Write(std::string_view bytes) {
  if (OutputFailsBeyond && Output.size() + bytes.size() > *OutputFailsBeyond) {
    OutputHasFailed = true;
  }
  if (!OutputHasFailed) Output += bytes;
}

std::optional<std::string> FakeConsole::ReadLine() {
  // Comes before the count and the hook, so once output has failed no question is counted and
  // WhileAsking does not run.
  if (OutputHasFailed) return std::nullopt;
  ++Questions;
  // Runs before the answer is taken, so the hook can still change what this question gets.
  if (WhileAsking) WhileAsking(Questions);
  std::optional<std::string> line;
  if (!Answers.empty()) {
    line = Answers.front();
    Answers.pop_front();
  }
  // At the end of input the echo is a bare newline, though the caller gets nullopt.
  if (!ScriptOutput) Output += line.value_or("") + "\n";
  return line;
}

namespace {

class MemoryFile final : public File {
 public:
  MemoryFile(std::shared_ptr<MemoryFileData> data, const MemoryFileSystem& files)
      : Data_(std::move(data)), Files_(files), CopiesInside_(files.CopiesInside) {
    ++Data_->OpenFiles;
  }
  ~MemoryFile() override { --Data_->OpenFiles; }
  // A copied handle would lower OpenFiles twice for one opening.
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  std::int64_t Size() override { return static_cast<std::int64_t>(Data_->Bytes.size()); }

  // Stamps late: the bytes are compared with those of the last stamp, so writing identical bytes
  // leaves the times alone, and several changes between two calls share one stamp. With the clock
  // at 1001 s and a granularity of 2 s, the times become 1000 s. The granularity must not be 0, as
  // it divides.
  std::optional<FileIdentity> Identify() override {
    if (!Files_.GivesIdentity) return std::nullopt;
    MemoryFileData& data = *Data_;
    const std::int64_t granularity = Files_.TimeGranularityNs;
    if (data.Bytes != data.BytesAsStamped) {
      data.ModifiedNs = data.ChangedNs = Files_.ClockNs / granularity * granularity;
      data.BytesAsStamped = data.Bytes;
    }
    return FileIdentity{.Device = 1,
                        .Inode = data.Inode,
                        .Size = static_cast<std::int64_t>(data.Bytes.size()),
                        .ModifiedNs = data.ModifiedNs,
                        .ChangedNs = data.ChangedNs,
                        .TakenAtNs = Files_.ClockNs,
                        .GranularityNs = granularity};
  }

  std::size_t ReadAt(std::int64_t position, std::span<std::uint8_t> into) override {
    ++Data_->ReadCount;
    Data_->Reads.push_back({position, into.size()});
    // Runs after the request is logged and before bytes are copied, so a file shrunk here already
    // cuts this read short.
    if (Data_->BeforeRead) Data_->BeforeRead(*Data_);
    return CopyOutOf(position, into);
  }

  std::size_t WriteAt(std::int64_t position, std::span<const std::uint8_t> bytes) override {
    Data_->Writes.push_back({position, bytes.size()});
    return CopyInto(position, bytes);
  }

  // Both ways make one ReadAt, here or in FinishReadAhead. ReadAheadWhenFinished must keep its
  // value between the two calls, and the buffer must stay alive until the finish, which may be
  // what fills it.
  void StartReadAhead(std::int64_t position, std::span<std::uint8_t> into) override {
    Ahead_ = {position, into};
    AheadMoved_ = Data_->ReadAheadWhenFinished ? 0 : ReadAt(position, into);
  }

  std::size_t FinishReadAhead() override {
    return Data_->ReadAheadWhenFinished ? ReadAt(Ahead_.Position, Ahead_.Into) : AheadMoved_;
  }

  // Goes around ReadAt and WriteAt, so neither log grows and BeforeRead does not run, but planted
  // faults on both sides still count. Asked for 10 bytes with 6 left in the source and a target
  // failing after 4, it returns 4. The buffer in between keeps overlapping copies within one file
  // correct.
  std::int64_t CopyTo(File& output, std::int64_t position, std::int64_t outputPosition,
                      std::int64_t count) override {
    auto* target = dynamic_cast<MemoryFile*>(&output);
    if (!CopiesInside_ || target == nullptr || count <= 0 || outputPosition < 0) return 0;
    Data_->Copies.push_back({position, static_cast<std::size_t>(count)});
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    const std::size_t got = CopyOutOf(position, bytes);
    return static_cast<std::int64_t>(target->CopyInto(outputPosition, std::span(bytes).first(got)));
  }

  bool Truncate(std::int64_t size) override {
    if (size < 0 || Data_->CannotBeCut) return false;
    // Also grows the file, filling with zeros.
    Data_->Bytes.resize(static_cast<std::size_t>(size));
    return true;
  }

 private:
  struct Read {
    std::int64_t Position = 0;
    std::span<std::uint8_t> Into;
  };

  // The bytes as far as the file goes and reads succeed.
  std::size_t CopyOutOf(std::int64_t position, std::span<std::uint8_t> into) const {
    const auto size = static_cast<std::int64_t>(Data_->Bytes.size());
    if (position < 0 || position >= size) return 0;
    std::int64_t end = std::min(size, position + static_cast<std::int64_t>(into.size()));
    // With reads failing from 40 in a 100-byte file, 20 bytes at 30 give 10, and 20 bytes at 60
    // give 0.
    if (Data_->FailReadsFrom && end > *Data_->FailReadsFrom) {
      end = std::max(position, *Data_->FailReadsFrom);
    }
    std::copy(Data_->Bytes.begin() + position, Data_->Bytes.begin() + end, into.begin());
    return static_cast<std::size_t>(end - position);
  }

  // The bytes as far as writes succeed.
  std::size_t CopyInto(std::int64_t position, std::span<const std::uint8_t> bytes) {
    if (position < 0) return 0;
    std::int64_t end = position + static_cast<std::int64_t>(bytes.size());
    if (Data_->FailWritesFrom && end > *Data_->FailWritesFrom) {
      // Without the max, a write starting past the fault would get an end before its position, and
      // the count would wrap to a huge size.
      end = std::max(position, *Data_->FailWritesFrom);
    }
    const auto count = static_cast<std::size_t>(end - position);
    // A write past the end leaves zeros in the gap.
    if (Data_->Bytes.size() < static_cast<std::size_t>(end)) Data_->Bytes.resize(end);
    std::copy(bytes.begin(), bytes.begin() + count, Data_->Bytes.begin() + position);
    return count;
  }

  std::shared_ptr<MemoryFileData> Data_;
  const MemoryFileSystem& Files_;
  // Fixed at opening, unlike the clock and granularity, which are read from Files_ at each
  // Identify.
  bool CopiesInside_;
  Read Ahead_;
  std::size_t AheadMoved_ = 0;
};

}  // namespace

// Replacing keeps the entry's place in Entries but gives it fresh data and a new inode. Handles
// already open keep the old data, and faults planted on it do not carry over.
MemoryFileData& MemoryFileSystem::Add(const std::string& path, std::vector<std::uint8_t> bytes) {
  auto data = std::make_shared<MemoryFileData>();
  data->Bytes = std::move(bytes);
  // Matches the stamp to the bytes, so the first Identify leaves the times at 0 instead of taking
  // the file for changed.
  data->BytesAsStamped = data->Bytes;
  data->Inode = NextInode_++;
  for (auto& entry : Entries) {
    if (entry.first == path) {
      entry.second = data;
      return *data;
    }
  }
  Entries.emplace_back(path, data);
  return *data;
}

std::shared_ptr<MemoryFileData> MemoryFileSystem::Find(const std::string& path) const {
  for (const auto& entry : Entries) {
    if (entry.first == path) return entry.second;
  }
  return nullptr;
}

std::optional<std::vector<std::uint8_t>> MemoryFileSystem::Contents(const std::string& path) const {
  if (auto data = Find(path)) return data->Bytes;
  return std::nullopt;
}

std::unique_ptr<File> MemoryFileSystem::OpenForReading(const std::string& path) {
  auto data = Find(path);
  if (!data || !data->Readable || data->IsDirectory) return nullptr;
  return std::make_unique<MemoryFile>(data, *this);
}

bool MemoryFileSystem::Exists(const std::string& path) { return Find(path) != nullptr; }

std::unique_ptr<File> MemoryFileSystem::CreateOutput(const std::string& path, CreateMode mode) {
  auto data = Find(path);
  if (FailCreate || (data && (data->IsDirectory || mode == CreateMode::New))) return nullptr;
  if (data) {
    // Emptied in place: the inode stays, and handles already open see the file shrink.
    data->Bytes.clear();
  } else {
    Add(path, {});
    data = Find(path);
  }
  // An unset value leaves a fault planted on the file itself in force, while CannotBeCut is
  // overwritten either way.
  if (CreatedFilesFailWritesFrom) data->FailWritesFrom = CreatedFilesFailWritesFrom;
  data->CannotBeCut = CreatedFilesCannotBeCut;
  return std::make_unique<MemoryFile>(data, *this);
}

std::unique_ptr<File> MemoryFileSystem::CreateScratch() {
  if (FailScratch) return nullptr;
  ++ScratchFilesMade;
  // Not put in Entries, so the handle is the sole owner and the bytes go when it closes.
  auto data = std::make_shared<MemoryFileData>();
  if (ScratchFailWritesFrom) data->FailWritesFrom = ScratchFailWritesFrom;
  return std::make_unique<MemoryFile>(data, *this);
}

std::unique_ptr<File> MemoryFileSystem::OpenForPatching(const std::string& path) {
  auto data = Find(path);
  // Readable is not consulted here, so a file that OpenForReading refuses can still be patched.
  if (!data || data->IsDirectory) return nullptr;
  return std::make_unique<MemoryFile>(data, *this);
}

bool MemoryFileSystem::IsRegularFile(const std::string& path) {
  auto data = Find(path);
  return data && !data->IsDirectory;
}

// The directory is matched as a plain prefix and needs its trailing slash: "d/" turns "d/a" into
// "a" and skips "d/e/b", while "d" would leave "/a", which the slash test drops.
std::vector<std::string> MemoryFileSystem::ListRegularFiles(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : Entries) {
    const std::string& path = entry.first;
    if (entry.second->IsDirectory || path.compare(0, directory.size(), directory) != 0) continue;
    const std::string name = path.substr(directory.size());
    if (name.find('/') == std::string::npos) names.push_back(name);
  }
  return names;
}

FakeRun::FakeRun() : Run(Con, Files) {
  BindRows(Run.Table);
  Run.RunHit = &RunSlotRow;
  const std::string mask = "*.*";
  BuildSignatureTable(Run.Table, std::span<const std::string>(&mask, 1));
}

void FakeRun::Open(std::vector<std::uint8_t> bytes, std::int64_t cursor) {
  Files.Add("SOURCE.DAT", std::move(bytes));
  Scan.SourceFile = Files.OpenForReading("SOURCE.DAT");
  // Taken once, so a test that changes the bytes afterwards leaves the snapshot at the old size.
  Scan.FileSizeSnapshot = Scan.SourceFile->Size();
  Scan.ScanCursor = cursor;
}

}  // namespace zephran::testing
