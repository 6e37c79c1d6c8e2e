// An in-memory console and file system, so that a whole run can be tested without the disk.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/files.h"
#include "scan/file_scan.h"
#include "scan/run_state.h"

namespace zephran::testing {

// Records every byte written; colours show as "<11>" and "<saved>" when ShowColours is set.
// Answers come from a script of lines; after the last one, input has ended. Like a piped run,
// every line read is echoed, until the output is for a script.
class FakeConsole final : public Console {
 public:
  void Write(std::string_view bytes) override;
  void SetColour(PcColour colour) override {
    if (!ShowColours) return;
    Output += '<';
    Output += std::to_string(static_cast<int>(colour));
    Output += '>';
  }
  void RestoreSavedAttribute() override {
    if (ShowColours) Output += "<saved>";
  }
  void FlushProgress() override {}
  std::optional<std::string> ReadLine() override;
  void UseScriptOutput(ScriptEndLine endLine) override {
    ScriptOutput = true;
    BreakText = endLine ? endLine(BreakExitCode) : "";
    EndLine = std::move(endLine);
  }
  void WriteDiagnostic(std::string_view line) override { Diagnostics += line; }
  bool OutputFailed() const override { return OutputHasFailed; }

  std::string Output;
  std::string Diagnostics;  // what went to standard error
  std::deque<std::string> Answers;
  bool ShowColours = false;
  // Set by UseScriptOutput: answers are no longer echoed.
  bool ScriptOutput = false;
  // What a keyboard break and any signal that ends the run would write last.
  std::string BreakText;
  ScriptEndLine EndLine;
  // Runs while a question waits for its answer, with the question's number (from 1), as
  // another program might run meanwhile.
  std::function<void(int question)> WhileAsking;
  int Questions = 0;
  // Standard output fails at the write that would take it past this many bytes, as a full disk
  // fails it: that write and every later one are dropped, and no more answers are read.
  std::optional<std::size_t> OutputFailsBeyond;
  bool OutputHasFailed = false;
};

// One block transfer of a MemoryFile, as the code under test asked for it.
struct Transfer {
  std::int64_t Position;
  std::size_t Size;
  bool operator==(const Transfer&) const = default;
};

// One in-memory file. Faults can be planted: reads from FailReadsFrom on come up short.
struct MemoryFileData {
  std::vector<std::uint8_t> Bytes;
  std::optional<std::int64_t> FailReadsFrom;   // reads touching this offset or later fall short
  std::optional<std::int64_t> FailWritesFrom;  // writes touching this offset or later fall short
  // Called before each read; may change the file (shrink or grow it between passes).
  std::function<void(MemoryFileData&)> BeforeRead;
  // When a read ahead is made: at once when it is started (false), or only when it is
  // finished (true), the latest a reader on the side could make it.
  bool ReadAheadWhenFinished = false;
  bool Readable = true;
  bool CannotBeCut = false;  // Truncate fails
  bool IsDirectory = false;  // a name that exists but is not a regular file
  int ReadCount = 0;
  int OpenFiles = 0;  // opened and not yet closed
  // The file's identity: its times as a file system keeping them to its granularity stamps
  // them. A change of the bytes, seen when the file is next asked for its identity, sets both
  // times to the clock cut down to the granularity. Written long before the run, by default.
  std::uint64_t Inode = 0;
  std::int64_t ModifiedNs = 0;
  std::int64_t ChangedNs = 0;
  std::vector<std::uint8_t> BytesAsStamped;  // the bytes when the times were last set
  // Every read and write asked for, in order (also those that fell short), and every copy
  // inside the file system from this file (neither a read nor a write of it).
  std::vector<Transfer> Reads;
  std::vector<Transfer> Writes;
  std::vector<Transfer> Copies;
};

class MemoryFileSystem final : public FileSystem {
 public:
  // Adds or replaces a regular file.
  MemoryFileData& Add(const std::string& path, std::vector<std::uint8_t> bytes);
  // The bytes of a file, or nullopt when there is none of that name.
  std::optional<std::vector<std::uint8_t>> Contents(const std::string& path) const;

  std::unique_ptr<File> OpenForReading(const std::string& path) override;
  bool Exists(const std::string& path) override;
  std::unique_ptr<File> CreateOutput(const std::string& path, CreateMode mode) override;
  // A file in memory that no name reaches; ScratchFailWritesFrom plants a full disk in it.
  std::unique_ptr<File> CreateScratch() override;
  std::unique_ptr<File> OpenForPatching(const std::string& path) override;
  bool IsRegularFile(const std::string& path) override;
  std::vector<std::string> ListRegularFiles(const std::string& directory) override;

  // Files in the order they were added (the "directory order").
  std::vector<std::pair<std::string, std::shared_ptr<MemoryFileData>>> Entries;
  bool FailCreate = false;
  // Planted as FailWritesFrom (and CannotBeCut) on every file CreateOutput makes or truncates.
  std::optional<std::int64_t> CreatedFilesFailWritesFrom;
  bool CreatedFilesCannotBeCut = false;
  // Planted as FailWritesFrom on every scratch file; FailScratch makes none at all.
  std::optional<std::int64_t> ScratchFailWritesFrom;
  bool FailScratch = false;
  int ScratchFilesMade = 0;
  // Whether files opened from now on copy between each other inside the file system
  // (File::CopyTo), as far as their planted faults let them.
  bool CopiesInside = false;
  // The clock the files' identities are taken by and their times stamped with, and how coarse
  // those times are; without GivesIdentity no file tells its identity.
  std::int64_t ClockNs = 1000 * Second;
  std::int64_t TimeGranularityNs = 2 * Second;
  bool GivesIdentity = true;
  static constexpr std::int64_t Second = 1'000'000'000;

 private:
  std::shared_ptr<MemoryFileData> Find(const std::string& path) const;
  std::uint64_t NextInode_ = 1;
};

// A run around the fakes, with the signature table bound and filled as for the mask alone, and
// the scan of a file for the routines that a hit runs.
struct FakeRun {
  FakeRun();
  // Makes `bytes` the SourceFile, with the cursor and the size snapshot as at a hit.
  void Open(std::vector<std::uint8_t> bytes, std::int64_t cursor = 0);

  FakeConsole Con;
  MemoryFileSystem Files;
  RunState Run;
  FileScan Scan{Run.Window};
};

}  // namespace zephran::testing
