#include <windows.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

#include "console/read_ahead.h"
#include "console/win32.h"
#include "console/win32_wide_text.h"

namespace zephran {

namespace {

// The most one ReadFile or WriteFile moves: its count is 32 bits wide.
constexpr std::size_t MaxTransfer = std::size_t{1} << 30;
// Every file is opened so that other programs may read, write, rename and delete it meanwhile,
// as they may on POSIX.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// How coarse a file's times may be: FAT keeps modification times to two seconds, the coarsest
// in use, and a volume does not say which it is.
constexpr std::int64_t TimestampGranularityNs = 2'000'000'000;

// A FILETIME count (100 ns steps since 1601) as nanoseconds since 1970.
std::int64_t Nanoseconds(std::int64_t fileTime) {
  constexpr std::int64_t From1601To1970 = 116444736000000000;
  return (fileTime - From1601To1970) * 100;
}

OVERLAPPED At(std::int64_t position) {
  OVERLAPPED at{};
  const auto offset = static_cast<std::uint64_t>(position);
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// One ReadFile at a position; the bytes moved, 0 at the end of the file, -1 on an error.
std::int64_t ReadOnce(HANDLE handle, std::int64_t position, std::uint8_t* into, std::size_t count) {
  OVERLAPPED at = At(position);
  DWORD moved = 0;
  const auto piece = static_cast<DWORD>(std::min(count, MaxTransfer));
  if (ReadFile(handle, into, piece, &moved, &at)) return moved;
  return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

std::int64_t WriteOnce(HANDLE handle, std::int64_t position, const std::uint8_t* bytes,
                       std::size_t count) {
  OVERLAPPED at = At(position);
  DWORD moved = 0;
  const auto piece = static_cast<DWORD>(std::min(count, MaxTransfer));
  if (WriteFile(handle, bytes, piece, &moved, &at)) return moved;
  return -1;
}

// Reads up to into.size() bytes at a position; fewer at the end of the file or on an error.
std::size_t ReadFully(HANDLE handle, std::int64_t position, std::span<std::uint8_t> into) {
  if (position < 0) return 0;
  std::size_t moved = 0;
  while (moved < into.size()) {
    const std::int64_t got = ReadOnce(handle, position + static_cast<std::int64_t>(moved),
                                      into.data() + moved, into.size() - moved);
    if (got <= 0) break;
    moved += static_cast<std::size_t>(got);
  }
  return moved;
}

std::thread PlainThread(std::function<void()> body) { return std::thread(std::move(body)); }

class Win32File final : public File {
 public:
  Win32File(HANDLE handle, Win32Console& console)
      : Handle_(handle),
        Console_(console),
        ReadAhead_(
            [handle](std::int64_t position, std::span<std::uint8_t> into) {
              return ReadFully(handle, position, into);
            },
            [&console] { console.HonourBreak(); }, &PlainThread) {}
  ~Win32File() override {
    ReadAhead_.Stop();  // a read in flight ends before its file is closed
    CloseHandle(Handle_);
  }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  std::int64_t Size() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(Handle_, &size)) return -1;
    return size.QuadPart;
  }

  // Asked of the open handle, whose times are current, not of the directory entry.
  std::optional<FileIdentity> Identify() override {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    BY_HANDLE_FILE_INFORMATION file{};
    FILE_BASIC_INFO times{};
    if (!GetFileInformationByHandle(Handle_, &file) ||
        !GetFileInformationByHandleEx(Handle_, FileBasicInfo, &times, sizeof times)) {
      return std::nullopt;
    }
    const auto high = [](DWORD upper, DWORD lower) { return std::uint64_t{upper} << 32 | lower; };
    return FileIdentity{
        .Device = file.dwVolumeSerialNumber,
        .Inode = high(file.nFileIndexHigh, file.nFileIndexLow),
        .Size = static_cast<std::int64_t>(high(file.nFileSizeHigh, file.nFileSizeLow)),
        .ModifiedNs = Nanoseconds(times.LastWriteTime.QuadPart),
        .ChangedNs = Nanoseconds(times.ChangeTime.QuadPart),
        .TakenAtNs =
            Nanoseconds(static_cast<std::int64_t>(high(now.dwHighDateTime, now.dwLowDateTime))),
        .GranularityNs = TimestampGranularityNs};
  }

  std::size_t ReadAt(std::int64_t position, std::span<std::uint8_t> into) override {
    return MoveAll(position, into, ReadOnce);
  }

  std::size_t WriteAt(std::int64_t position, std::span<const std::uint8_t> bytes) override {
    return MoveAll(position, bytes, WriteOnce);
  }

  void StartReadAhead(std::int64_t position, std::span<std::uint8_t> into) override {
    ReadAhead_.Start(position, into);
  }
  std::size_t FinishReadAhead() override { return ReadAhead_.Finish(); }

  // No copy inside the system: Windows has no call that copies a range between two open
  // files, so CopyTo copies nothing and the caller copies block by block.

  bool Truncate(std::int64_t size) override {
    if (size < 0) return false;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return SetFileInformationByHandle(Handle_, FileEndOfFileInfo, &end, sizeof end) != 0;
  }

 private:
  // Moves the whole span from the position on; returns the bytes moved, fewer at the end of
  // the file or on an error. A negative position moves nothing.
  template <typename Byte, typename Transfer>
  std::size_t MoveAll(std::int64_t position, std::span<Byte> bytes, Transfer transfer) {
    if (position < 0) return 0;
    std::size_t moved = 0;
    while (moved < bytes.size()) {
      const std::int64_t done = transfer(Handle_, position + static_cast<std::int64_t>(moved),
                                         bytes.data() + moved, bytes.size() - moved);
      Console_.HonourBreak();
      if (done <= 0) break;
      moved += static_cast<std::size_t>(done);
    }
    return moved;
  }

  HANDLE Handle_;
  Win32Console& Console_;
  ReadAhead ReadAhead_;
};

// What a handle is open on: a file on a disk that is no directory, or a reparse point (a
// symbolic link or a junction) itself when it was opened without following it.
struct HandleKind {
  bool Regular = false;
  bool ReparsePoint = false;
};
HandleKind KindOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) {
    return {};
  }
  const bool reparse = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const bool directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return {!reparse && !directory, reparse};
}

// Opens an existing file and keeps it only when it is a regular file (never a device, a pipe
// or a directory). `flags` may ask not to follow a reparse point: one found is then refused.
HANDLE OpenRegular(const std::string& path, DWORD access, DWORD flags) {
  const HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), access, ShareAll, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  if (!KindOf(handle).Regular) {
    CloseHandle(handle);
    return nullptr;
  }
  return handle;
}

std::unique_ptr<File> Adopt(HANDLE handle, Win32Console& console) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32File>(handle, console);
}

// The errors that say a name does not exist (rather than that it exists but cannot be reached).
bool MeansNoSuchName(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
      return true;
    default:
      return false;
  }
}

// Opens an existing regular file for writing without following a reparse point, and empties it.
HANDLE OpenForOverwrite(const std::string& path) {
  const HANDLE handle = OpenRegular(path, GENERIC_WRITE, FILE_FLAG_OPEN_REPARSE_POINT);
  FILE_END_OF_FILE_INFO empty{};
  if (handle != nullptr &&
      !SetFileInformationByHandle(handle, FileEndOfFileInfo, &empty, sizeof empty)) {
    CloseHandle(handle);
    return nullptr;
  }
  return handle;
}

// Removes a reparse point that stands for a file (a file symbolic link), never what it points
// to; false for anything else.
bool RemoveFileLink(const std::string& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  return DeleteFileW(WideFromUtf8(path).c_str()) != 0;
}

// The search pattern that lists a directory: the prefix as given ("dir\", "C:", "") and "*".
std::wstring ListingPattern(const std::string& directory) {
  if (directory.empty()) return L"*";
  const char last = directory.back();
  const bool separated = last == '\\' || last == '/' || last == ':';
  return WideFromUtf8(directory) + (separated ? L"*" : L"\\*");
}

}  // namespace

std::unique_ptr<File> Win32FileSystem::OpenForReading(const std::string& path) {
  return Adopt(OpenRegular(path, GENERIC_READ, 0), Console_);
}

bool Win32FileSystem::Exists(const std::string& path) {
  // The attributes of the name itself: a link counts, whether or not its target is there.
  if (GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  return !MeansNoSuchName(GetLastError());
}

std::unique_ptr<File> Win32FileSystem::CreateOutput(const std::string& path, CreateMode mode) {
  const std::wstring wide = WideFromUtf8(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (mode == CreateMode::Replace && attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0) {
      return Adopt(OpenForOverwrite(path), Console_);
    }
    // Never write through a link: the link itself is replaced by the new file. A directory
    // or a directory link cannot become the output file.
    if (!RemoveFileLink(path, attributes)) return nullptr;
  }
  // Created exclusively: a file that appeared meanwhile is not ours to write.
  const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  return Adopt(handle, Console_);
}

std::unique_ptr<File> Win32FileSystem::CreateScratch() {
  // In the user's temporary folder, named by the system, gone when its handle closes (the
  // system closes it when the program ends, however it ends).
  std::wstring folder(MAX_PATH + 1, L'\0');
  const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  if (length == 0 || length > folder.size()) return nullptr;
  std::wstring name(MAX_PATH + 1, L'\0');
  if (GetTempFileNameW(folder.c_str(), L"zep", 0, name.data()) == 0) return nullptr;
  const HANDLE handle =
      CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DeleteFileW(name.c_str());
    return nullptr;
  }
  return Adopt(handle, Console_);
}

std::unique_ptr<File> Win32FileSystem::OpenForPatching(const std::string& path) {
  return Adopt(OpenRegular(path, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OPEN_REPARSE_POINT),
               Console_);
}

bool Win32FileSystem::IsRegularFile(const std::string& path) {
  // Opened for no access, which follows links and reads nothing; devices and directories are
  // told apart by the handle.
  const HANDLE handle = OpenRegular(path, 0, 0);
  if (handle == nullptr) return false;
  CloseHandle(handle);
  return true;
}

std::vector<std::string> Win32FileSystem::ListRegularFiles(const std::string& directory) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry{};
  const HANDLE listing =
      FindFirstFileExW(ListingPattern(directory).c_str(), FindExInfoBasic, &entry,
                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (listing == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = Utf8FromWide(entry.cFileName);
    if (name == "." || name == ".." || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      continue;
    }
    // A link counts as what it points to.
    const bool link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!link || IsRegularFile(directory + name)) names.push_back(name);
  } while (FindNextFileW(listing, &entry));
  FindClose(listing);
  return names;
}

}  // namespace zephran
