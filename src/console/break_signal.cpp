#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "console/posix.h"

namespace zephran {

namespace {

// The first of the signals that end the run, once one has come; the only state the handler
// touches, with the next.
volatile std::sig_atomic_t EndingSignalNumber = 0;
// Whether a Ctrl-C came from a terminal's keyboard rather than from kill(1) or the like.
volatile std::sig_atomic_t BreakFromKeyboard = 0;

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnEndingSignal(int signal, siginfo_t* info, void*) {
  if (EndingSignalNumber != 0) return;
  if (signal == SIGINT) {
#ifdef SI_KERNEL
    BreakFromKeyboard = info != nullptr && info->si_code == SI_KERNEL;
#else
    BreakFromKeyboard = info != nullptr && info->si_code != SI_USER;
#endif
  }
  EndingSignalNumber = signal;
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_sigaction = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;  // no SA_RESTART: a waiting transfer returns so the signal is seen
  for (const int signal : EndingSignals) sigaction(signal, &action, nullptr);
  signal(SIGXFSZ, SIG_IGN);
}

int EndingSignal() { return EndingSignalNumber; }

void AddEndingSignals(sigset_t& set) {
  for (const int signal : EndingSignals) sigaddset(&set, signal);
}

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

int SignalExitCode(int signal) { return signal == SIGINT ? BreakExitCode : 128 + signal; }

void EndProcessBySignal(int signal) {
  if (signal == SIGINT) _exit(BreakExitCode);
  // Ended as the signal would have ended it, so that the shell sees which one it was.
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(SignalExitCode(signal));
}

void EnsureStandardStreams() {
  // A closed standard stream would hand its number to the first file opened, and the
  // questions would then read their answers from a scanned file.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd) return;
  }
}

}  // namespace zephran
