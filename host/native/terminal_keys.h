// Keys typed in the user's terminal: standard input in raw mode while the
// program runs, restored on every way out.
#pragma once
#include <string>
#include <vector>

namespace host {

class TerminalKeys {
 public:
  TerminalKeys();  // raw mode when standard input is a terminal
  ~TerminalKeys();
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  bool active() const { return active_; }
  // Keys typed since the last call, by name (see KeysFromTerminal).
  std::vector<std::string> Poll();
  // Puts the terminal back as it was; safe to call more than once, and from
  // a signal handler.
  static void Restore();

 private:
  bool active_ = false;
};

}  // namespace host
