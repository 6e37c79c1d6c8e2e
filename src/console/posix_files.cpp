#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

#include "console/posix.h"
#include "console/read_ahead.h"

namespace zephran {

namespace {

// How coarse a file's times may be: no file system says, and FAT keeps modification times to
// two seconds, the coarsest in use; it also covers a kernel that stamps times from a clock a
// tick behind the one read here.
constexpr std::int64_t TimestampGranularityNs = 2'000'000'000;
// Bytes copied by one copy_file_range, so that a signal is honoured within a few milliseconds.
constexpr std::int64_t CopyPieceSize = std::int64_t{8} << 20;

std::int64_t Nanoseconds(const timespec& time) {
  return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

#ifdef __APPLE__
const timespec& ModifiedTime(const struct stat& status) { return status.st_mtimespec; }
const timespec& ChangedTime(const struct stat& status) { return status.st_ctimespec; }
#else
const timespec& ModifiedTime(const struct stat& status) { return status.st_mtim; }
const timespec& ChangedTime(const struct stat& status) { return status.st_ctim; }
#endif

// Reads up to into.size() bytes at a position, again after an interruption; the bytes moved,
// fewer at the end of the file or on an error.
std::size_t ReadFully(int fd, std::int64_t position, std::span<std::uint8_t> into) {
  std::size_t moved = 0;
  while (moved < into.size()) {
    const ssize_t got = pread(fd, into.data() + moved, into.size() - moved,
                              static_cast<off_t>(position + static_cast<std::int64_t>(moved)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    moved += static_cast<std::size_t>(got);
  }
  return moved;
}

// Makes the read-ahead thread with the signals that end the run blocked, so that they always
// reach the main thread, which ends the run at once.
std::thread ThreadWithEndingSignalsBlocked(std::function<void()> body) {
  sigset_t ending;
  sigset_t previous;
  sigemptyset(&ending);
  AddEndingSignals(ending);
  pthread_sigmask(SIG_BLOCK, &ending, &previous);
  std::thread thread;
  try {
    thread = std::thread(std::move(body));  // inherits the blocked signals
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, PosixConsole& console)
      : Fd_(fd),
        Console_(console),
        ReadAhead_([fd](std::int64_t position,
                        std::span<std::uint8_t> into) { return ReadFully(fd, position, into); },
                   [&console] { console.HonourSignals(); }, &ThreadWithEndingSignalsBlocked) {}
  ~PosixFile() override {
    ReadAhead_.Stop();  // a read in flight ends before its file is closed
    close(Fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::int64_t Size() override {
    struct stat status {};
    if (fstat(Fd_, &status) != 0) return -1;
    return status.st_size;
  }

  std::optional<FileIdentity> Identify() override {
    timespec now{};
    struct stat status {};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || fstat(Fd_, &status) != 0) return std::nullopt;
    return FileIdentity{.Device = static_cast<std::uint64_t>(status.st_dev),
                        .Inode = static_cast<std::uint64_t>(status.st_ino),
                        .Size = status.st_size,
                        .ModifiedNs = Nanoseconds(ModifiedTime(status)),
                        .ChangedNs = Nanoseconds(ChangedTime(status)),
                        .TakenAtNs = Nanoseconds(now),
                        .GranularityNs = TimestampGranularityNs};
  }

  std::size_t ReadAt(std::int64_t position, std::span<std::uint8_t> into) override {
    return MoveAll(position, into, [this](std::uint8_t* at, std::size_t count, off_t offset) {
      return pread(Fd_, at, count, offset);
    });
  }

  std::size_t WriteAt(std::int64_t position, std::span<const std::uint8_t> bytes) override {
    return MoveAll(position, bytes,
                   [this](const std::uint8_t* at, std::size_t count, off_t offset) {
                     return pwrite(Fd_, at, count, offset);
                   });
  }

  void StartReadAhead(std::int64_t position, std::span<std::uint8_t> into) override {
    ReadAhead_.Start(position, into);
  }
  std::size_t FinishReadAhead() override { return ReadAhead_.Finish(); }

  std::int64_t CopyTo(File& output, std::int64_t position, std::int64_t outputPosition,
                      std::int64_t count) override {
    auto* target = dynamic_cast<PosixFile*>(&output);
    if (target == nullptr || position < 0 || outputPosition < 0) return 0;
    std::int64_t copied = 0;
    while (copied < count) {
      auto from = static_cast<off_t>(position + copied);
      auto to = static_cast<off_t>(outputPosition + copied);
      const auto piece = static_cast<std::size_t>(std::min(count - copied, CopyPieceSize));
      const ssize_t done = copy_file_range(Fd_, &from, target->Fd_, &to, piece, 0);
      Console_.HonourSignals();
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) break;
      copied += done;
    }
    return copied;
  }

  bool Truncate(std::int64_t size) override {
    return size >= 0 && ftruncate(Fd_, static_cast<off_t>(size)) == 0;
  }

 private:
  // Moves the whole span through pread or pwrite from the position on, again after an
  // interruption; returns the bytes moved, fewer at the end of the file or on an error.
  template <typename Byte, typename Transfer>
  std::size_t MoveAll(std::int64_t position, std::span<Byte> bytes, Transfer transfer) {
    if (position < 0) return 0;
    std::size_t moved = 0;
    while (moved < bytes.size()) {
      const ssize_t done =
          transfer(bytes.data() + moved, bytes.size() - moved,
                   static_cast<off_t>(position + static_cast<std::int64_t>(moved)));
      Console_.HonourSignals();
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) break;
      moved += static_cast<std::size_t>(done);
    }
    return moved;
  }

  int Fd_;
  PosixConsole& Console_;
  ReadAhead ReadAhead_;
};

// Opens without ever waiting (a FIFO or device would otherwise block) and keeps the file only
// when it is a regular one.
int OpenRegular(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return -1;
  }
  // Back to blocking transfers: regular files ignore the flag, but clear it all the same.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Takes over an open descriptor; nullptr for a failed open (-1).
std::unique_ptr<File> Adopt(int fd, PosixConsole& console) {
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFile>(fd, console);
}

}  // namespace

std::unique_ptr<File> PosixFileSystem::OpenForReading(const std::string& path) {
  return Adopt(OpenRegular(path, O_RDONLY), Console_);
}

bool PosixFileSystem::Exists(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) == 0) return true;
  return errno != ENOENT && errno != ENOTDIR;
}

std::unique_ptr<File> PosixFileSystem::CreateOutput(const std::string& path, CreateMode mode) {
  struct stat status {};
  if (mode == CreateMode::Replace && lstat(path.c_str(), &status) == 0) {
    if (S_ISREG(status.st_mode)) {
      return Adopt(OpenRegular(path, O_WRONLY | O_TRUNC | O_NOFOLLOW), Console_);
    }
    // Never write through a link: the link itself is replaced by the new file. Anything else
    // (a directory, a FIFO, a device) cannot become the output file.
    if (!S_ISLNK(status.st_mode) || unlink(path.c_str()) != 0) return nullptr;
  }
  // Created exclusively: a file that appeared meanwhile is not ours to write.
  return Adopt(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666), Console_);
}

std::unique_ptr<File> PosixFileSystem::CreateScratch() {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string directory = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  // Without a name from the start where the system allows it; else named, and unlinked at once.
  int fd = open(directory.c_str(), O_RDWR | O_TMPFILE | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string pattern = directory + "/zephran-XXXXXX";
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) unlink(pattern.c_str());
  }
  return Adopt(fd, Console_);
}

std::unique_ptr<File> PosixFileSystem::OpenForPatching(const std::string& path) {
  return Adopt(OpenRegular(path, O_RDWR | O_NOFOLLOW), Console_);
}

bool PosixFileSystem::IsRegularFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::vector<std::string> PosixFileSystem::ListRegularFiles(const std::string& directory) {
  std::vector<std::string> names;
  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return names;
  const int dirFd = dirfd(listing);
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status {};
    // A link counts as what it points to.
    if (fstatat(dirFd, entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode)) {
      names.push_back(name);
    }
  }
  closedir(listing);
  return names;
}

}  // namespace zephran
