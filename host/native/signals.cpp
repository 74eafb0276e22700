#include "host/native/signals.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

#include "host/native/terminal_keys.h"

namespace host {

namespace {
volatile std::sig_atomic_t pending = 0;
volatile std::sig_atomic_t suspendAsked = 0;
volatile std::sig_atomic_t resized = 0;

// Ctrl-Z is acted on at the machine's next idle point (see Console), where
// the terminal and the sound can be put aside safely.
void OnSuspendSignal(int /*sig*/) { suspendAsked = 1; }

void OnResize(int /*sig*/) { resized = 1; }

// Gives the user's terminal back: cooked input, the normal screen, a cursor.
void RestoreTerminal() {
  TerminalKeys::Restore();
  static const char leave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
  if (isatty(STDOUT_FILENO)) (void)!write(STDOUT_FILENO, leave, sizeof leave - 1);
}

void OnStopSignal(int sig) {
  if (pending != 0) {
    // Asked twice: the run is stuck somewhere, end it now.
    RestoreTerminal();
    _exit(128 + sig);
  }
  pending = sig;
}

// A crash still leaves the terminal usable; the signal then does what it
// would have done.
[[maybe_unused]] void OnFatalSignal(int sig) {
  RestoreTerminal();
  signal(sig, SIG_DFL);
  raise(sig);
}
}  // namespace

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  struct sigaction suspend {};
  suspend.sa_handler = OnSuspendSignal;
  sigemptyset(&suspend.sa_mask);
  sigaction(SIGTSTP, &suspend, nullptr);
  // Only a wait ends at a resize; a read or a write goes on.
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, nullptr);
  // A full disk or a closed pipe shows up as a failed write, handled there.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_UNDEFINED__)
  // Under the sanitizers their own reports come first.
  struct sigaction fatal {};
  fatal.sa_handler = OnFatalSignal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &fatal, nullptr);
#endif
}

int PendingStopSignal() { return pending; }

bool TakeSuspendRequest() {
  if (!suspendAsked) return false;
  suspendAsked = 0;
  return true;
}

bool TakeResize() {
  if (!resized) return false;
  resized = 0;
  return true;
}

void StopUntilContinued() { raise(SIGSTOP); }

}  // namespace host
