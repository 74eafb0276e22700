// Shows the text screen in the user's terminal. The simulated screen takes
// the terminal's alternate screen while the program uses it; after the
// program has restored the video mode the terminal shows what it showed
// before, and a screen left as it was (a failure) stays readable below the
// shell prompt, as on DOS. Nothing is drawn when standard output is no terminal.
#pragma once
#include <chrono>
#include <string>

#include "host/text_screen.h"

namespace host {

class Terminal {
 public:
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool active() const { return tty_; }
  void Show(const TextScreen& screen, bool textMode);
  // Redraws when something changed and the last drawing is old enough.
  void MaybeRefresh(const TextScreen& screen, bool textMode);
  void MarkDirty() { dirty_ = true; }
  // At exit: `restored` when the program set its saved mode back.
  void Finish(const TextScreen& screen, bool textMode, bool restored);

 private:
  static std::string Render(const TextScreen& screen, int rows, bool homeFirst);
  void Write(const std::string& s);
  bool tty_ = false;
  bool inAlternate_ = false;
  bool dirty_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace host
