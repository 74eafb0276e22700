// Shows the text screen in the user's terminal. The simulated screen takes
// the terminal's alternate screen while the program uses it; after the
// program has restored the video mode the terminal shows what it showed
// before, and a screen left as it was (a failure) stays readable below the
// shell prompt, as on DOS. When standard output is no terminal (a log, a
// pipe) nothing is drawn, and the text screen at exit is written as plain
// lines instead. A terminal smaller than 80x25 shows one line that says so
// and nothing else, at the start and whenever it is resized below that; at
// 80x25 or more the whole screen is drawn again at once. A run in which the
// screen never showed writes its plain lines at exit too.
#pragma once
#include <chrono>
#include <string>

#include "host/screen/text_screen.h"

namespace host {

class Terminal {
 public:
  // `takesOver`: a run before this one (on the same module) left the
  // alternate screen showing and handed it over; nothing is said again.
  explicit Terminal(bool takesOver = false);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool active() const { return usable_; }
  // Looks at the terminal's size (at most every few milliseconds, unless
  // `resized` says it changed); a change redraws everything with the next
  // refresh (or shows the line that says it does not fit).
  void WatchSize(bool resized = false);
  // True when it drew anything (the status line then needs drawing again).
  bool Show(const TextScreen& screen, bool textMode);
  // Something changed and the last drawing is old enough: the caller takes
  // a copy of the screen only then.
  bool DueForRefresh() const { return dirty_ && RefreshAllowed(); }
  // The last drawing is old enough for another.
  bool RefreshAllowed() const;
  // When the next drawing is due: max while nothing changed.
  std::chrono::steady_clock::time_point RefreshDue() const;
  void MarkDirty() { dirty_ = true; }
  // Gives the terminal's own screen back for a while; the next refresh
  // takes it again.
  void Leave();
  // One line below the 80x25 screen, when the terminal has that row; the
  // screen itself is left alone.
  void ShowStatus(const std::string& line);
  // Columns the status line may take.
  std::size_t statusWidth() const { return columns_ > 0 ? static_cast<std::size_t>(columns_) : TextScreen::COLUMNS; }
  // Leaves the screen as it is for the next run's terminal; true when that
  // is the alternate screen.
  bool HandOver();
  // At exit: `restored` when the program set its saved mode back.
  void Finish(const TextScreen& screen, bool textMode, bool restored);
  // At exit, when the screen was not shown: its used rows as plain lines.
  void WriteLines(const TextScreen& atExit);

 private:
  static std::string Render(const TextScreen& screen, int rows, bool homeFirst);
  bool Fits() const;
  void TakeScreen();
  void ShowMisfit();
  void Write(const std::string& s);
  bool usable_ = false;  // a terminal that can show the screen when it is large enough
  int rows_ = 0, columns_ = 0;  // 0: it does not say
  bool inAlternate_ = false;
  bool dirty_ = false;
  bool clear_ = true;       // the next drawing starts from an empty screen
  bool everShown_ = false;  // the screen was drawn at least once
  bool shownText_ = false;  // what the terminal shows is a text screen
  std::chrono::steady_clock::time_point lastDraw_{};
  std::chrono::steady_clock::time_point sizeLooked_{};
};

}  // namespace host
