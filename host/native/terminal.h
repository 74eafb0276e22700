// Shows the text screen in the user's terminal. The simulated screen takes
// the terminal's alternate screen while the program uses it; after the
// program has restored the video mode the terminal shows what it showed
// before, and a screen left as it was (a failure) stays readable below the
// shell prompt, as on DOS. When standard output is no terminal (a log, a
// pipe), or a terminal that cannot show 80x25 characters, nothing is drawn:
// the text screen at exit is written as plain lines instead.
#pragma once
#include <chrono>
#include <string>

#include "host/screen/text_screen.h"

namespace host {

class Terminal {
 public:
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool active() const { return tty_; }
  void Show(const TextScreen& screen, bool textMode);
  // Something changed and the last drawing is old enough: the caller takes
  // a copy of the screen only then.
  bool DueForRefresh() const;
  void MarkDirty() { dirty_ = true; }
  // Gives the terminal's own screen back for a while; the next refresh
  // takes it again.
  void Leave();
  // One line below the 80x25 screen, when the terminal has that row; the
  // screen itself is left alone.
  void ShowStatus(const std::string& line);
  // At exit: `restored` when the program set its saved mode back.
  void Finish(const TextScreen& screen, bool textMode, bool restored);
  // At exit, when the screen was not shown: its used rows as plain lines.
  void WriteLines(const TextScreen& atExit);

 private:
  static std::string Render(const TextScreen& screen, int rows, bool homeFirst);
  void Write(const std::string& s);
  bool tty_ = false;  // a terminal that shows the screen
  bool statusRow_ = false;  // and has a row below it for the status line
  bool inAlternate_ = false;
  bool dirty_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace host
