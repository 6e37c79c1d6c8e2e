// A bound for tests whose code under test could loop for ever under a fault.
#pragma once

#include <signal.h>
#include <unistd.h>

namespace zephran::testing {

// Ends the test process with a message and exit code 1 when the scope has not ended within
// `seconds`, so that a loop that never ends fails its test instead of holding up the run.
class Deadline {
 public:
  explicit Deadline(unsigned seconds) {
    signal(SIGALRM, OnAlarm);
    alarm(seconds);
  }
  ~Deadline() {
    alarm(0);
    signal(SIGALRM, SIG_DFL);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  static void OnAlarm(int) {
    constexpr char Message[] = "\nthe code under test did not return within the test's deadline\n";
    (void)!write(STDERR_FILENO, Message, sizeof Message - 1);
    _exit(1);
  }
};

}  // namespace zephran::testing
