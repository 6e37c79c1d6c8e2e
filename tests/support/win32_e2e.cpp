// The Windows form of the end-to-end support: the program runs as a child process with its
// standard input and output on pipes, its command line quoted the way it splits it again.
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

#include "support/e2e.h"

namespace zephran::testing {

namespace {

// A handle closed when the object goes.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : Handle_(handle) {}
  ~OwnedHandle() { Close(); }
  // A copy would close the same handle a second time.
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE Get() const { return Handle_; }
  // For calls that store a new handle here. It does not close one already held, so use it on an
  // empty object.
  HANDLE* Out() { return &Handle_; }
  void Close() {
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, other calls leave null; neither may be
    // closed. Resetting to null lets the destructor run after an explicit Close.
    if (Handle_ != nullptr && Handle_ != INVALID_HANDLE_VALUE) CloseHandle(Handle_);
    Handle_ = nullptr;
  }

 private:
  HANDLE Handle_ = nullptr;
};

std::wstring Wide(const std::string& text) {
  // MultiByteToWideChar treats a length of zero as an error, so empty text is answered here.
  // Below, the first call measures and the second converts.
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// One argument quoted so that CommandLineToArgvW gives it back as it is: backslashes count
// only before a quote, where each is doubled.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // A quote needs one more backslash to escape itself: one backslash before a quote becomes
    // three, while one before a letter stays one.
    const std::size_t doubled = c == L'"' ? backslashes * 2 + 1 : backslashes;
    quoted.append(doubled, L'\\');
    quoted += c;
    backslashes = 0;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// A pipe whose one end the child inherits.
void MakePipe(OwnedHandle& read, OwnedHandle& write, bool childReads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!CreatePipe(read.Out(), write.Out(), &inherit, 0)) throw std::runtime_error("no pipe");
  // CreatePipe makes both ends inheritable. The parent's end is taken back, or the child would
  // hold a copy of its own input's write end and never see the end of input.
  SetHandleInformation(childReads ? write.Get() : read.Get(), HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 names(seed());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / ("zephran-test-" + std::to_string(names()));
    // False means that the name is already taken, so the loop draws another one.
    if (std::filesystem::create_directory(candidate)) {
      Path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary directory");
}

TempDir::~TempDir() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(Path_, ignored);
}

void TempDir::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  // Binary mode keeps Windows from turning line feeds into CR LF. A failed open is caught by the
  // check after the write.
  std::ofstream out(Path_ / std::filesystem::u8path(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write fixture " + name);
}

std::optional<std::vector<std::uint8_t>> TempDir::Read(const std::string& name) const {
  std::ifstream in(Path_ / std::filesystem::u8path(name), std::ios::binary);
  // A file that cannot be opened gives nullopt, an empty one an empty vector.
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Path_)) {
    // The UTF-8 bytes are copied unchanged into a plain string, free of the system's code page.
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The order matters: start the child, close the parent's copies of its ends, feed and read side by
// side, then join and wait for the exit code.
RunResult RunProgram(const std::filesystem::path& directory,
                     const std::vector<std::string>& arguments,
                     const std::optional<std::string>& input) {
  OwnedHandle outRead;
  OwnedHandle outWrite;
  OwnedHandle inRead;
  OwnedHandle inWrite;
  MakePipe(outRead, outWrite, false);
  if (input) {
    MakePipe(inRead, inWrite, true);
  } else {
    // The child can use this handle as its input only if it is inheritable; reading NUL gives the
    // end of input at once.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    *inRead.Out() = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr);
  }
  const std::wstring program = std::filesystem::path(ZEPHRAN_BINARY).wstring();
  std::wstring commandLine = Quoted(program);
  for (const std::string& argument : arguments) commandLine += L" " + Quoted(Wide(argument));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead.Get();
  startup.hStdOutput = outWrite.Get();
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  // CreateProcessW may write into the command line, hence the mutable buffer; TRUE lets the child
  // inherit the pipe ends.
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      directory.wstring().c_str(), &startup, &child)) {
    throw std::runtime_error("cannot start " + std::string(ZEPHRAN_BINARY));
  }
  OwnedHandle process(child.hProcess);
  OwnedHandle thread(child.hThread);
  // While the parent holds a write end, the read loop below never sees the end of the output.
  // Closing inRead likewise lets a write to a child that has gone fail instead of block.
  outWrite.Close();
  inRead.Close();
  // Feed the input from a thread so that a large transcript cannot dead-lock both pipes.
  std::thread feeder([&] {
    std::string_view rest = input ? std::string_view(*input) : std::string_view();
    while (!rest.empty()) {
      DWORD put = 0;
      const auto piece = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1 << 16));
      // The child may exit before reading everything; that ends the feeding and is no error.
      if (!WriteFile(inWrite.Get(), rest.data(), piece, &put, nullptr) || put == 0) break;
      rest.remove_prefix(put);
    }
    // Tells the child that no more input comes. Without input the handle is null and this does
    // nothing.
    inWrite.Close();
  });
  RunResult result;
  char block[65536];
  DWORD got = 0;
  while (ReadFile(outRead.Get(), block, sizeof block, &got, nullptr) && got > 0) {
    result.Output.append(block, got);
  }
  feeder.join();
  // The output can end before the process does, and the exit code of a running process reads as
  // STILL_ACTIVE.
  WaitForSingleObject(process.Get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.Get(), &code);
  result.ExitCode = static_cast<int>(code);
  return result;
}

std::vector<std::uint8_t> ToBytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace zephran::testing
