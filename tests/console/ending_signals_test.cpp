// The signals that end the run, as the real console layer takes them: the first one that comes
// is the one the run ends by, a wait for a read ahead gives way to one, and the thread that
// makes the reads ahead never takes one from the main thread.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "console/posix.h"
#include "support/e2e.h"

namespace zephran::testing {
namespace {

namespace fs = std::filesystem;

// Ends a child that waits where it should not within a bound: SIGALRM is no signal that ends
// the run, so such a child dies by it and the death test fails.
constexpr unsigned ChildSeconds = 20;

struct SignalPair {
  const char* Name;
  int First;
  int Second;
};

// Both signals come before the run looks for one; it ends as the first would have ended it.
TEST(EndingSignalsDeathTest, TheFirstOfTwoSignalsEndsTheRun) {
  const SignalPair pairs[] = {
      {"SIGTERM, then SIGHUP", SIGTERM, SIGHUP},
      {"SIGHUP, then SIGTERM", SIGHUP, SIGTERM},
      {"SIGTERM, then SIGINT", SIGTERM, SIGINT},
  };
  for (const SignalPair& pair : pairs) {
    SCOPED_TRACE(pair.Name);
    EXPECT_EXIT(
        {
          alarm(ChildSeconds);
          InstallSignalHandlers();
          PosixConsole console;
          raise(pair.First);
          raise(pair.Second);
          console.HonourSignals();
          _exit(0);
        },
        ::testing::KilledBySignal(pair.First), "");
  }
  // Ctrl-C first: the run ends with its exit code, whatever follows.
  EXPECT_EXIT(
      {
        alarm(ChildSeconds);
        InstallSignalHandlers();
        PosixConsole console;
        raise(SIGINT);
        raise(SIGTERM);
        console.HonourSignals();
        _exit(0);
      },
      ::testing::ExitedWithCode(BreakExitCode), "");
}

// A read ahead of 64 MiB takes its thread milliseconds, far longer than the wait spins before
// it looks for a signal: a signal that has come ends the run during the wait, before the read
// is done.
TEST(EndingSignalsDeathTest, AWaitForASlowReadAheadEndsOnASignal) {
  constexpr std::uintmax_t ReadBytes = std::uintmax_t{64} << 20;
  TempDir dir;
  { std::ofstream(dir / "BIG.DAT", std::ios::binary); }
  fs::resize_file(dir / "BIG.DAT", ReadBytes);  // a hole: no disk space, all of it read
  EXPECT_EXIT(
      {
        alarm(ChildSeconds);
        InstallSignalHandlers();
        PosixConsole console;
        PosixFileSystem files(console);
        const std::unique_ptr<File> file = files.OpenForReading((dir / "BIG.DAT").string());
        if (!file) _exit(1);
        std::vector<std::uint8_t> into(ReadBytes, 0xEE);
        file->StartReadAhead(0, into);
        raise(SIGTERM);
        (void)file->FinishReadAhead();
        _exit(0);  // the read was waited for to its end
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

std::set<std::string> Threads() {
  std::set<std::string> threads;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
    threads.insert(task.path().filename().string());
  }
  return threads;
}

// The signals a thread blocks, from its status in /proc.
unsigned long long BlockedSignals(const std::string& thread) {
  std::ifstream status("/proc/self/task/" + thread + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  ADD_FAILURE() << "no SigBlk line for thread " << thread;
  return 0;
}

TEST(EndingSignals, TheReadAheadThreadBlocksEverySignalThatEndsTheRun) {
  if (!fs::exists("/proc/self/task")) GTEST_SKIP() << "no /proc to read a thread's signal mask";
  TempDir dir;
  dir.Write("GAME.DAT", std::vector<std::uint8_t>(100000, 7));
  PosixConsole console;
  PosixFileSystem files(console);
  const std::set<std::string> before = Threads();
  const std::unique_ptr<File> file = files.OpenForReading((dir / "GAME.DAT").string());
  ASSERT_NE(file, nullptr);
  std::vector<std::uint8_t> into(50000);
  file->StartReadAhead(0, into);
  ASSERT_EQ(file->FinishReadAhead(), into.size());
  // The thread stays for the next read ahead while its file is open.
  std::vector<std::string> started;
  for (const std::string& thread : Threads()) {
    if (!before.contains(thread)) started.push_back(thread);
  }
  ASSERT_EQ(started.size(), 1u) << "one thread for the reads ahead of a file";
  const unsigned long long blocked = BlockedSignals(started[0]);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_TRUE(blocked >> (signal - 1) & 1) << "signal " << signal;
  }
}

}  // namespace
}  // namespace zephran::testing
