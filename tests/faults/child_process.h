// Runs the built program with its standard input and output on pipes, under the test's control:
// the test can wait for a question, change files meanwhile, type an answer, send a signal, and
// set up what the child inherits (a file size limit, another user) before the program starts.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zephran::testing {

inline constexpr std::chrono::milliseconds ChildTimeout{10000};

// The user the superuser's tests run the program as, where permissions must count.
inline constexpr uid_t NobodyId = 65534;

// In the child: gives up the superuser's rights, which ignore file permissions.
inline void RunAsNobodyIfSuperuser() {
  if (geteuid() == 0 && (setgid(NobodyId) != 0 || setuid(NobodyId) != 0)) _exit(126);
}

// A copy of the built program in `directory` that every user can run: the build tree may lie
// where nobody cannot reach it (a home directory).
inline std::filesystem::path ProgramForEveryone(const std::filesystem::path& directory) {
  namespace fs = std::filesystem;
  const fs::path copy = directory / "zephran";
  fs::copy_file(ZEPHRAN_BINARY, copy, fs::copy_options::overwrite_existing);
  const auto everyone = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(copy, everyone);
  fs::permissions(directory, everyone);
  return copy;
}

class ChildProcess {
 public:
  // Starts `program` (the built one unless told) in `directory`. `inChild` runs in the child
  // after the change of directory, just before the program is started (a failure there should
  // _exit(126)).
  ChildProcess(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
               const std::function<void()>& inChild = {},
               const std::filesystem::path& program = ZEPHRAN_BINARY) {
    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0) throw std::runtime_error("pipe failed");
    Child_ = fork();
    if (Child_ < 0) throw std::runtime_error("fork failed");
    if (Child_ == 0) {
      dup2(input[0], STDIN_FILENO);
      dup2(output[1], STDOUT_FILENO);
      for (int fd : {input[0], input[1], output[0], output[1]}) close(fd);
      if (chdir(directory.c_str()) != 0) _exit(127);
      if (inChild) inChild();
      std::string path = program.string();
      std::vector<std::string> copies = arguments;
      std::vector<char*> argv{path.data()};
      for (std::string& argument : copies) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    Input_ = input[1];
    Output_ = output[0];
    fcntl(Output_, F_SETFL, fcntl(Output_, F_GETFL) | O_NONBLOCK);
  }

  ~ChildProcess() {
    if (!ExitCode_) {
      kill(Child_, SIGKILL);
      int status = 0;
      waitpid(Child_, &status, 0);
    }
    CloseInput();
    if (Output_ >= 0) close(Output_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return Child_; }
  // Everything the program has written to its standard output so far.
  const std::string& Output() const { return Text_; }

  void Type(std::string_view text) {
    while (!text.empty()) {
      const ssize_t put = write(Input_, text.data(), text.size());
      if (put <= 0) throw std::runtime_error("cannot write to the program");
      text.remove_prefix(static_cast<std::size_t>(put));
    }
  }
  // Ends the program's input, as the end of a piped file does.
  void CloseInput() {
    if (Input_ >= 0) close(Input_);
    Input_ = -1;
  }

  // Reads until `text` appears after the end of the previous match. False on timeout or when
  // the output ended without it.
  bool WaitForOutput(std::string_view text, std::chrono::milliseconds timeout = ChildTimeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      const std::size_t at = Text_.find(text, MatchedTo_);
      if (at != std::string::npos) {
        MatchedTo_ = at + text.size();
        return true;
      }
      if (!Pump(deadline)) return false;
    }
  }

  // Waits until `condition` holds, reading output meanwhile so that the program never blocks
  // on a full pipe. False on timeout.
  bool WaitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = ChildTimeout) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
      if (Clock::now() >= deadline) return false;
      if (!Pump(std::min(deadline, Clock::now() + std::chrono::milliseconds(1)))) {
        poll(nullptr, 0, 1);  // the output has ended: nothing to read while waiting
      }
    }
    return true;
  }

  void Signal(int signal) { kill(Child_, signal); }

  // Reads all output, then reaps the program. Its exit code (128 + the signal number when a
  // signal ended it), or nullopt when it has not ended within the timeout.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = ChildTimeout) {
    const auto deadline = Clock::now() + timeout;
    while (Pump(deadline)) {
    }
    for (;;) {
      int status = 0;
      const pid_t done = waitpid(Child_, &status, WNOHANG);
      if (done == Child_) {
        ExitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return ExitCode_;
      }
      if (Clock::now() >= deadline) return std::nullopt;
      poll(nullptr, 0, 1);
    }
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Reads what the output pipe holds, waiting until `deadline` for something. False once the
  // output has ended or the deadline has passed.
  bool Pump(Clock::time_point deadline) {
    if (Output_ < 0) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd ready{Output_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left)) <= 0) return Clock::now() < deadline;
    char block[65536];
    const ssize_t got = read(Output_, block, sizeof block);
    if (got > 0) {
      Text_.append(block, static_cast<std::size_t>(got));
      return true;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    close(Output_);
    Output_ = -1;
    return false;
  }

  pid_t Child_ = -1;
  int Input_ = -1;
  int Output_ = -1;
  std::string Text_;
  std::size_t MatchedTo_ = 0;
  std::optional<int> ExitCode_;
};

}  // namespace zephran::testing
