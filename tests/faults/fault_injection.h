// Faults planted between the program and a file system: bytes that cannot be read (EIO),
// output files that fill up (ENOSPC), saved files that change before the TWILIGHT ZONE patch
// opens them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "console/files.h"
#include "run/entry.h"
#include "scan/run_state.h"
#include "support/byte_builder.h"
#include "support/fakes.h"

namespace zephran::testing {

// Bytes of a scanned file that cannot be read, as on a bad sector: a read that touches them
// moves the bytes before the first bad one and stops there (a read that starts on one moves
// nothing and fails with EIO).
struct BadRegion {
  std::string Path;
  std::int64_t From = 0;
  std::int64_t To = std::numeric_limits<std::int64_t>::max();  // the first good byte after it
};

struct PlantedFaults {
  std::vector<BadRegion> BadRegions;
  // Writes to output files stop at this offset, as on a full disk: the bytes before it are
  // written, the rest are not.
  std::optional<std::int64_t> OutputFullAt;
  // Runs when the TWILIGHT ZONE patch is about to open a saved file.
  std::function<void(const std::string& path)> BeforePatch;
};

class FaultyFile final : public File {
 public:
  FaultyFile(std::unique_ptr<File> inner, PlantedFaults& faults, std::string path, bool isOutput)
      : Inner_(std::move(inner)), Faults_(faults), Path_(std::move(path)), IsOutput_(isOutput) {}

  std::int64_t Size() override { return Inner_->Size(); }

  std::size_t ReadAt(std::int64_t position, std::span<std::uint8_t> into) override {
    const auto count = static_cast<std::size_t>(Readable(position, into.size()));
    return Inner_->ReadAt(position, into.first(count));
  }

  std::size_t WriteAt(std::int64_t position, std::span<const std::uint8_t> bytes) override {
    const auto count = static_cast<std::size_t>(Writable(position, bytes.size()));
    return Inner_->WriteAt(position, bytes.first(count));
  }

  // A copy inside the file system stops where a read or a write would.
  std::int64_t CopyTo(File& output, std::int64_t position, std::int64_t outputPosition,
                      std::int64_t count) override {
    auto* target = dynamic_cast<FaultyFile*>(&output);
    if (target == nullptr || count <= 0) return 0;
    count = std::min(Readable(position, count), target->Writable(outputPosition, count));
    return Inner_->CopyTo(*target->Inner_, position, outputPosition, count);
  }

  bool Truncate(std::int64_t size) override { return Inner_->Truncate(size); }

 private:
  // How many of `count` bytes from the position can be read: those before the first bad one.
  template <typename Count>
  Count Readable(std::int64_t position, Count count) const {
    if (IsOutput_) return count;
    const std::int64_t end = position + static_cast<std::int64_t>(count);
    std::int64_t readable = end;
    for (const BadRegion& bad : Faults_.BadRegions) {
      if (bad.Path == Path_ && bad.From < end && bad.To > position) {
        readable = std::min(readable, std::max(position, bad.From));
      }
    }
    return static_cast<Count>(readable - position);
  }

  // How many of `count` bytes from the position an output file takes before it is full.
  template <typename Count>
  Count Writable(std::int64_t position, Count count) const {
    if (!IsOutput_ || !Faults_.OutputFullAt) return count;
    const std::int64_t room = std::max<std::int64_t>(0, *Faults_.OutputFullAt - position);
    return static_cast<Count>(std::min(room, static_cast<std::int64_t>(count)));
  }

  std::unique_ptr<File> Inner_;
  PlantedFaults& Faults_;
  std::string Path_;
  bool IsOutput_;
};

class FaultyFileSystem final : public FileSystem {
 public:
  FaultyFileSystem(FileSystem& inner, PlantedFaults& faults) : Inner_(inner), Faults_(faults) {}

  std::unique_ptr<File> OpenForReading(const std::string& path) override {
    return Wrap(Inner_.OpenForReading(path), path, false);
  }
  bool Exists(const std::string& path) override { return Inner_.Exists(path); }
  std::unique_ptr<File> CreateOutput(const std::string& path, CreateMode mode) override {
    return Wrap(Inner_.CreateOutput(path, mode), path, true);
  }
  std::unique_ptr<File> CreateScratch() override { return Inner_.CreateScratch(); }
  std::unique_ptr<File> OpenForPatching(const std::string& path) override {
    if (Faults_.BeforePatch) Faults_.BeforePatch(path);
    return Wrap(Inner_.OpenForPatching(path), path, true);
  }
  bool IsRegularFile(const std::string& path) override { return Inner_.IsRegularFile(path); }
  std::vector<std::string> ListRegularFiles(const std::string& directory) override {
    return Inner_.ListRegularFiles(directory);
  }

 private:
  std::unique_ptr<File> Wrap(std::unique_ptr<File> file, const std::string& path, bool isOutput) {
    if (!file) return nullptr;
    return std::make_unique<FaultyFile>(std::move(file), Faults_, path, isOutput);
  }

  FileSystem& Inner_;
  PlantedFaults& Faults_;
};

// The two ways a find is copied out: inside the file system as far as that goes (as on a
// POSIX system), or block by block through memory. A fault must leave the same in both.
struct CopyPath {
  const char* Name;
  bool Inside;  // MemoryFileSystem::CopiesInside
};
inline constexpr CopyPath CopyPaths[] = {{"copied block by block", false},
                                         {"copied inside the file system", true}};

// A whole run on the in-memory console and file system, with faults planted between them.
struct FaultyRun {
  FakeConsole Con;
  MemoryFileSystem Memory;
  PlantedFaults Faults;
  FaultyFileSystem Files{Memory, Faults};
  RunState Run{Con, Files};

  int Start(std::vector<std::string> arguments) { return RunZephran(Run, arguments); }
};

// The names the in-memory file system holds, in the order they were made.
inline std::vector<std::string> NamesIn(const MemoryFileSystem& files) {
  std::vector<std::string> names;
  for (const auto& entry : files.Entries) names.push_back(entry.first);
  return names;
}

// A RIFF wave of exactly `size` bytes (at least 12), its length field as the format has it.
inline std::vector<std::uint8_t> WaveOfSize(std::uint32_t size) {
  ByteBuilder wave;
  wave.Ascii("RIFF").Le32(size - 8).Ascii("WAVE");
  for (std::uint32_t i = 12; i < size; ++i) wave.U8(static_cast<std::uint8_t>('a' + i % 26));
  return wave.Build();
}

// Bytes that hold no signature.
inline std::vector<std::uint8_t> Filler(std::size_t count) {
  return ByteBuilder().Fill(count, '.').Build();
}

inline std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t from,
                                       std::size_t count) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
          bytes.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

}  // namespace zephran::testing
