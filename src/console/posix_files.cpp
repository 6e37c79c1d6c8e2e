#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/posix.h"

namespace zephran {

namespace {

class PosixFile final : public File {
 public:
  PosixFile(int fd, PosixConsole& console) : Fd_(fd), Console_(console) {}
  ~PosixFile() override { close(Fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::int64_t Size() override {
    struct stat status {};
    if (fstat(Fd_, &status) != 0) return -1;
    return status.st_size;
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
