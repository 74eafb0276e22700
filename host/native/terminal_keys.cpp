#include "host/native/terminal_keys.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "host/run/host_keys.h"

namespace host {

namespace {
struct termios savedMode;
volatile bool rawModeOn = false;
int savedFlags = 0;
}  // namespace

TerminalKeys::TerminalKeys() {
  if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &savedMode) != 0) return;
  struct termios raw = savedMode;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  savedFlags = fcntl(STDIN_FILENO, F_GETFL);
  fcntl(STDIN_FILENO, F_SETFL, savedFlags | O_NONBLOCK);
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
  if (!active_) return {};
  char buf[64];
  const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  return n > 0 ? KeysFromTerminal({buf, static_cast<std::size_t>(n)}) : std::vector<std::string>{};
}

}  // namespace host
