#include <signal.h>

#include <csignal>

#include "console/posix.h"

namespace zephran {

namespace {

// Set by the Ctrl-C handler; the only state the handler touches.
volatile std::sig_atomic_t BreakFlag = 0;

extern "C" void OnBreak(int) { BreakFlag = 1; }

}  // namespace

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnBreak;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read returns so that the break is seen
  sigaction(SIGINT, &action, nullptr);
  signal(SIGXFSZ, SIG_IGN);
}

bool BreakRequested() { return BreakFlag != 0; }

}  // namespace zephran
