#include "host/native/terminal_keys.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "host/run/host_keys.h"

namespace host {

namespace {
// How long the rest of a key's sequence may take to arrive.
constexpr int SEQUENCE_REST_MS = 30;
struct termios savedMode;
volatile bool rawModeOn = false;
int savedFlags = 0;
}  // namespace

TerminalKeys::TerminalKeys() {
  if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &savedMode) != 0) return;
  struct termios raw = savedMode;
  // ISIG stays set, so Ctrl-C and Ctrl-Z still arrive as signals.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  savedFlags = fcntl(STDIN_FILENO, F_GETFL);
  fcntl(STDIN_FILENO, F_SETFL, savedFlags | O_NONBLOCK);
  // Set only once both saved values are filled in, since Restore relies on them.
  rawModeOn = true;
  active_ = true;
}

TerminalKeys::~TerminalKeys() { Restore(); }

void TerminalKeys::Restore() {
  if (!rawModeOn) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
  fcntl(STDIN_FILENO, F_SETFL, savedFlags);
  rawModeOn = false;
}

// A key's sequence may come in two reads: the rest is waited for a moment,
// so that an arrow never reads as Esc.
std::vector<std::string> TerminalKeys::Poll() {
  if (!active_) return {};
  std::string bytes;
  char buf[64];
  for (ssize_t n; (n = read(STDIN_FILENO, buf, sizeof buf)) > 0;) {
    bytes.append(buf, static_cast<std::size_t>(n));
    if (!EndsInsideSequence(bytes)) break;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, SEQUENCE_REST_MS) <= 0) break;
  }
  return KeysFromTerminal(bytes);
}

}  // namespace host
