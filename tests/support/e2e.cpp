/*
 * Gives tests a scratch directory and runs the built program as a child process joined to the test
 * by pipes. After the fork the child rewires its standard streams and turns into the program,
 * while the parent feeds input from a thread and collects output itself. The parent reads to the
 * end of the output first, then joins the feeder, and only then waits for the exit status.
 */
#include "support/e2e.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace zephran::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zephran-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  Path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only directories behind; make them writable again first.
  for (auto it = std::filesystem::recursive_directory_iterator(Path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Rights are added before the iterator moves on and tries to enter the directory. Links are
    // skipped, because the change would follow them to a directory outside this tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  // The walk does not visit the top directory itself, and removing its entries needs write
  // permission on it.
  std::filesystem::permissions(Path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(Path_, ignored);
}

void TempDir::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  std::ofstream out(Path_ / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state too, so this also catches a path that cannot
  // be opened.
  if (!out) throw std::runtime_error("cannot write fixture " + name);
}

std::optional<std::vector<std::uint8_t>> TempDir::Read(const std::string& name) const {
  std::ifstream in(Path_ / name, std::ios::binary);
  // An empty file gives an empty vector, not nullopt.
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

RunResult RunProgram(const std::filesystem::path& directory,
                     const std::vector<std::string>& arguments,
                     const std::optional<std::string>& input) {
  int out[2];
  int in[2];
  if (pipe(out) != 0 || pipe(in) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // _exit leaves without running the exit handlers or flushing the stdio buffers that the child
    // inherited from the test program.
    if (chdir(directory.c_str()) != 0) _exit(127);
    if (input) {
      dup2(in[0], STDIN_FILENO);
    } else {
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
    }
    dup2(out[1], STDOUT_FILENO);
    // The duplicates on the standard streams stay open. The child must drop its copy of the
    // input's write end, or it would never see the end of its own input.
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    std::string program = ZEPHRAN_BINARY;
    argv.push_back(program.data());
    // execv wants pointers to mutable characters, so they point into copies, which stay unchanged
    // until the call.
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // With the parent's write end of `out` closed, the read loop below can reach end of file. With
  // its read end of `in` closed, writing to a program that has gone fails instead of blocking.
  close(in[0]);
  close(out[1]);
  // Feed the input from a thread so that a large transcript cannot dead-lock both pipes.
  std::thread feeder([&] {
    // A program that ends before it has read all of its input leaves the write failing with
    // EPIPE; SIGPIPE, held back in this thread alone, must not end the test program.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    if (input) {
      std::string_view rest = *input;
      while (!rest.empty()) {
        // A pipe may take only part of the bytes, so the loop goes on with what is left.
        const ssize_t put = write(in[1], rest.data(), rest.size());
        if (put <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(put));
      }
    }
    // Tells the program that its input is over.
    close(in[1]);
  });
  RunResult result;
  char block[65536];
  ssize_t got;
  while ((got = read(out[0], block, sizeof block)) > 0) result.Output.append(block, got);
  close(out[0]);
  feeder.join();
  int status = 0;
  waitpid(child, &status, 0);
  // A program ended by a signal reports 128 plus its number, as shells do: SIGKILL, 9, gives 137.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::vector<std::uint8_t> ToBytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace zephran::testing
