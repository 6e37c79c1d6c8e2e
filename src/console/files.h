// Files and directories as the rest of the program sees them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zephran {

// The state of an open file as the system tells it, with the moment it was asked for. Two of
// them show that nothing wrote to the file in between when they agree in every field but
// TakenAtNs, and both its times lie more than the granularity before the earlier one was taken:
// a write after that moment would have left a time within the granularity of it or later.
struct FileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = 0;
  std::int64_t ModifiedNs = 0;  // nanoseconds since the epoch, as the file system keeps them
  std::int64_t ChangedNs = 0;   // the status change (on Windows: the last write of any kind)
  std::int64_t TakenAtNs = 0;   // the clock just before the system was asked
  // How coarse the file system keeps its times, with what the clock that stamps them may lag
  // behind the one read for TakenAtNs.
  std::int64_t GranularityNs = 0;
};

// True when `later`, taken after `earlier` of the same open file, proves that the file did not
// change in between (see FileIdentity).
inline bool ProvablyUnchanged(const FileIdentity& earlier, const FileIdentity& later) {
  const auto settled = [&earlier](std::int64_t time) {
    return time < earlier.TakenAtNs - earlier.GranularityNs;
  };
  return earlier.Device == later.Device && earlier.Inode == later.Inode &&
         earlier.Size == later.Size && earlier.ModifiedNs == later.ModifiedNs &&
         earlier.ChangedNs == later.ChangedNs && settled(earlier.ModifiedNs) &&
         settled(earlier.ChangedNs);
}

class File {
 public:
  virtual ~File() = default;
  // Current size in bytes, or -1 when it cannot be read.
  virtual std::int64_t Size() = 0;
  // The file's state now (FileIdentity); nullopt when the system cannot tell it, and then
  // nothing read from the file may be taken to stand for it later.
  virtual std::optional<FileIdentity> Identify() { return std::nullopt; }
  // Reads up to into.size() bytes at an absolute position; returns the bytes moved, fewer at
  // the end of the file or on an error. A negative position moves nothing.
  virtual std::size_t ReadAt(std::int64_t position, std::span<std::uint8_t> into) = 0;
  // Writes the bytes at an absolute position; returns the bytes moved, fewer on an error.
  virtual std::size_t WriteAt(std::int64_t position, std::span<const std::uint8_t> bytes) = 0;

  // A read made ahead of its use: StartReadAhead begins reading up to into.size() bytes at a
  // position, and FinishReadAhead waits for that read and returns the bytes it moved, as
  // ReadAt counts them. Until then the caller leaves `into` alone, and starts no other read
  // ahead. A file may make the read on the side while the caller goes on; this one makes it
  // at once.
  virtual void StartReadAhead(std::int64_t position, std::span<std::uint8_t> into) {
    ReadAheadMoved_ = ReadAt(position, into);
  }
  virtual std::size_t FinishReadAhead() { return ReadAheadMoved_; }

  // Copies up to `count` bytes from a position of this file to a position of `output` inside
  // the system, without moving them through the program. Returns the bytes copied, every one
  // of them written; fewer when a read or a write fell short (which of the two is not told),
  // or when the system cannot copy between the two files, as this file never can.
  virtual std::int64_t CopyTo(File& /*output*/, std::int64_t /*position*/,
                              std::int64_t /*outputPosition*/, std::int64_t /*count*/) {
    return 0;
  }
  // Cuts the file to `size` bytes; false when that fails.
  virtual bool Truncate(std::int64_t /*size*/) { return false; }

 private:
  std::size_t ReadAheadMoved_ = 0;
};

enum class CreateMode {
  New,      // the name must not exist: the file is created exclusively
  Replace,  // the user agreed to overwrite: a regular file is truncated, a link is replaced
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file for reading; nullptr when it cannot be opened.
  virtual std::unique_ptr<File> OpenForReading(const std::string& path) = 0;
  // True when the name exists in any form (a dangling link and an unreadable file included).
  virtual bool Exists(const std::string& path) = 0;
  // Creates an output file; nullptr when it cannot be created as a regular file.
  virtual std::unique_ptr<File> CreateOutput(const std::string& path, CreateMode mode) = 0;
  // A file for the program's own use, readable and writable, that no name reaches and that
  // the system removes when it is closed or the program ends, however it ends; nullptr when
  // none can be made.
  virtual std::unique_ptr<File> CreateScratch() = 0;
  // Opens an existing regular file for reading and writing, never creating it and never
  // following a link; nullptr when that fails.
  virtual std::unique_ptr<File> OpenForPatching(const std::string& path) = 0;
  // True when the path names a regular file (a link counts as what it points to).
  virtual bool IsRegularFile(const std::string& path) = 0;
  // The names of the regular files in a directory ("" is the current one), in the order the
  // directory returns them; empty when it cannot be read.
  virtual std::vector<std::string> ListRegularFiles(const std::string& directory) = 0;
};

}  // namespace zephran
