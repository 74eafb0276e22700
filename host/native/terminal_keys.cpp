/*
 * Switches standard input to raw, non-blocking mode and turns the bytes read into key names. The
 * old mode and flags are kept at file level, not in the object, so that the static Restore can
 * reach them from a signal handler as well as from the destructor.
 */
#include "host/native/terminal_keys.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace host {

namespace {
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

std::vector<std::string> TerminalKeys::Poll() {
  std::vector<std::string> keys;
  if (!active_) return keys;
  unsigned char buf[64];
  const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  // With no key waiting read returns -1 and the loop does not run.
  for (ssize_t i = 0; i < n; ++i) {
    const unsigned char c = buf[i];
    if (c == 0x1B) {
      // A lone Esc is the key; Esc followed by [ or O starts a cursor or
      // function key sequence: the right arrow is the host's, others are dropped.
      if (i + 1 < n && (buf[i + 1] == '[' || buf[i + 1] == 'O')) {
        // Parameters are skipped up to the final byte: in Esc [ 1 ; 5 C the loop stops at C, which
        // gives "right".
        i += 2;
        while (i < n && !(buf[i] >= 0x40 && buf[i] <= 0x7E)) ++i;
        if (i < n && buf[i] == 'C') keys.emplace_back("right");
        continue;
      }
      keys.emplace_back("esc");
    } else if (c == '\r' || c == '\n') {
      keys.emplace_back("enter");
    } else if (c >= 0x20 && c < 0x7F) {
      keys.emplace_back(1, static_cast<char>(c));
    }
  }
  return keys;
}

}  // namespace host
