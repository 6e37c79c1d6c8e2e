#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "console/posix.h"

namespace zephran {

namespace {

// Set by the Ctrl-C handler; the only state the handler touches.
volatile std::sig_atomic_t BreakFlag = 0;
// Whether the break came from a terminal's keyboard rather than from kill(1) or the like.
volatile std::sig_atomic_t BreakFromKeyboard = 0;

extern "C" void OnBreak(int, siginfo_t* info, void*) {
#ifdef SI_KERNEL
  BreakFromKeyboard = info != nullptr && info->si_code == SI_KERNEL;
#else
  BreakFromKeyboard = info != nullptr && info->si_code != SI_USER;
#endif
  BreakFlag = 1;
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_sigaction = OnBreak;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;  // no SA_RESTART: a waiting read returns so the break is seen
  sigaction(SIGINT, &action, nullptr);
  signal(SIGXFSZ, SIG_IGN);
}

bool BreakRequested() { return BreakFlag != 0; }

bool BreakEchoedByTerminal() {
  if (BreakFromKeyboard == 0) return false;
  // The keyboard's terminal is the controlling one, whatever standard input is.
  const int terminal = open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (terminal < 0) return false;
  termios settings{};
  const bool known = tcgetattr(terminal, &settings) == 0;
  close(terminal);
  return known && (settings.c_lflag & ECHO) && (settings.c_lflag & ECHOCTL);
}

void EnsureStandardStreams() {
  // A closed standard stream would hand its number to the first file opened, and the
  // questions would then read their answers from a scanned file.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd) return;
  }
}

}  // namespace zephran
