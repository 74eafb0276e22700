#include "host/signals.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

#include "host/terminal_keys.h"

namespace host {

namespace {
volatile std::sig_atomic_t pending = 0;

void OnStopSignal(int sig) {
  if (pending != 0) {
    // Asked twice: the run is stuck somewhere, end it now.
    TerminalKeys::Restore();
    static const char leave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
    if (isatty(STDOUT_FILENO)) (void)!write(STDOUT_FILENO, leave, sizeof leave - 1);
    _exit(128 + sig);
  }
  pending = sig;
}
}  // namespace

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  // A full disk or a closed pipe shows up as a failed write, handled there.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

int PendingStopSignal() { return pending; }

}  // namespace host
