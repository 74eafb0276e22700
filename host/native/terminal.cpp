/*
 * Draws the 80x25 text screen on standard output with escape sequences and gives the terminal back
 * afterwards. Show enters the alternate screen when needed and writes a rendered picture; Leave,
 * Finish and the destructor go back, with inAlternate_ telling whether there is anything to undo.
 * WatchSize, Leave and TakeScreen set clear_ so that the next drawing starts from an empty screen,
 * while dirty_ and lastDraw_ pace the caller through RefreshAllowed and RefreshDue. At exit Finish
 * must come before WriteLines, because it settles everShown_, which decides whether the plain
 * lines are still owed.
 */
#include "host/native/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <tuple>
#include <utility>

#include "host/screen/cp437.h"

namespace host {

namespace {
// The CGA colour order mapped to ANSI colour numbers.
constexpr int ANSI_OF_CGA[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Spaces out drawings and, in WatchSize, unprompted looks at the size: at most some 33 a second.
constexpr auto REFRESH_INTERVAL = std::chrono::milliseconds(30);

// Attribute 0x1F gives foreground 15, whose bit 3 selects the bright range: 90 + 7 = 97.
// Background 1 gives 40 + 4 = 44, so the result is "\x1b[97;44m". The top bit of the attribute is
// dropped.
std::string Sgr(std::uint8_t attr) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const int fgCode = (fg & 8 ? 90 : 30) + ANSI_OF_CGA[fg & 7];
  const int bgCode = 40 + ANSI_OF_CGA[bg];
  return "\x1b[" + std::to_string(fgCode) + ";" + std::to_string(bgCode) + "m";
}

// The size of the terminal on standard output; 0x0 when it does not say.
std::pair<int, int> TerminalSize() {
  winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {0, 0};
  return {size.ws_row, size.ws_col};
}

std::string MisfitLine(int rows, int columns) {
  return "the terminal's " + std::to_string(columns) + "x" + std::to_string(rows) +
         " characters do not fit the 80x25 screen";
}

bool IsDumb() {
  const char* term = std::getenv("TERM");
  return term && std::strcmp(term, "dumb") == 0;
}
}  // namespace

// A terminal that is too small stays usable, since a later resize may make it fit; a dumb one
// never does. After a takeover clear_ is still true, so the first Show wipes what the earlier run
// left.
Terminal::Terminal(bool takesOver) : inAlternate_(takesOver) {
  if (isatty(STDOUT_FILENO) != 1) return;
  if (takesOver) {
    usable_ = true;
    std::tie(rows_, columns_) = TerminalSize();
    return;
  }
  if (IsDumb()) {
    std::cerr << "tonvala: this terminal (TERM=dumb) cannot show the screen; its text follows at exit\n";
    return;
  }
  usable_ = true;
  std::tie(rows_, columns_) = TerminalSize();
  if (!Fits()) std::cerr << "tonvala: " << MisfitLine(rows_, columns_) << "; its text follows at exit\n";
}

bool Terminal::Fits() const {
  // A terminal that does not tell its size is taken to fit.
  return rows_ == 0 || columns_ == 0 || (columns_ >= TextScreen::COLUMNS && rows_ >= TextScreen::ROWS);
}

void Terminal::WatchSize(bool resized) {
  if (!usable_) return;
  const auto now = std::chrono::steady_clock::now();
  // A reported resize skips the interval; without one the size is still polled.
  if (!resized && now - sizeLooked_ < REFRESH_INTERVAL) return;
  sizeLooked_ = now;
  const auto [rows, columns] = TerminalSize();
  if (rows == rows_ && columns == columns_) return;
  rows_ = rows;
  columns_ = columns;
  // The old picture may have been cut or wrapped, so it is not drawn over. Resetting lastDraw_
  // lets the next refresh pass without waiting out the interval.
  clear_ = true;
  dirty_ = true;
  lastDraw_ = {};
}

// Clearing the flag keeps Finish and the destructor from leaving the alternate screen, which the
// next Terminal takes over through its constructor.
bool Terminal::HandOver() {
  const bool alternate = inAlternate_;
  inAlternate_ = false;
  return alternate;
}

Terminal::~Terminal() {
  if (inAlternate_) Write("\x1b[0m\x1b[?25h\x1b[?1049l");
}

// Goes on after a partial write; when a write fails the rest is dropped and the caller is not
// told.
void Terminal::Write(const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// A colour sequence is sent only where the attribute changes; -1 matches no attribute, so each row
// begins with one. With homeFirst the last row gets no line break, which would scroll a terminal
// of exactly 25 rows. Without it every row ends in one, so that the shell prompt lands below.
std::string Terminal::Render(const TextScreen& screen, int rows, bool homeFirst) {
  std::string out = homeFirst ? "\x1b[H" : "";
  int lastAttr = -1;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < TextScreen::COLUMNS; ++c) {
      const std::uint8_t a = screen.attrs[r * TextScreen::COLUMNS + c];
      if (a != lastAttr) {
        out += Sgr(a);
        lastAttr = a;
      }
      AppendUtf8(out, Cp437ToUnicode(screen.chars[r * TextScreen::COLUMNS + c]));
    }
    // Colours are reset before the line break so that the background does not spill into the next
    // line; lastAttr is forgotten because the terminal no longer has that colour.
    out += "\x1b[0m";
    lastAttr = -1;
    if (r + 1 < rows || !homeFirst) out += "\r\n";
  }
  return out;
}

void Terminal::TakeScreen() {
  if (inAlternate_) return;
  Write("\x1b[?1049h\x1b[?25l");
  inAlternate_ = true;
  clear_ = true;
}

// One line and nothing else, cut to the terminal's width so that it never wraps.
void Terminal::ShowMisfit() {
  std::string line = MisfitLine(rows_, columns_);
  if (columns_ > 0 && line.size() > static_cast<std::size_t>(columns_)) line.resize(static_cast<std::size_t>(columns_));
  Write("\x1b[0m\x1b[H\x1b[2J" + line);
}

bool Terminal::Show(const TextScreen& screen, bool textMode) {
  if (!usable_) return false;
  dirty_ = false;
  lastDraw_ = std::chrono::steady_clock::now();
  // Too small at the start, the line on standard error said it already.
  if (!Fits()) {
    // Here clear_ means that this size has not been reported yet: the line is written once, and
    // again only after WatchSize or Leave sets the flag.
    if (inAlternate_ && clear_) ShowMisfit();
    clear_ = false;
    return false;
  }
  TakeScreen();
  // A graphic screen leaves the terminal empty; it is cleared once.
  const bool draw = textMode || clear_ || shownText_;
  if (textMode) {
    Write((clear_ ? "\x1b[0m\x1b[2J" : "") + Render(screen, TextScreen::ROWS, true));
  } else if (draw) {
    Write("\x1b[0m\x1b[H\x1b[2J");
  }
  // Remembering the kind of screen makes a graphic screen that follows text clear once; further
  // graphic calls write nothing and return false.
  shownText_ = textMode;
  clear_ = false;
  everShown_ = true;
  return draw;
}

// Besides going back, marks everything stale, so that the next refresh is due at once and repaints
// in full.
void Terminal::Leave() {
  if (inAlternate_) Write("\x1b[0m\x1b[?25h\x1b[?1049l");
  inAlternate_ = false;
  dirty_ = true;
  clear_ = true;
  lastDraw_ = {};
}

void Terminal::ShowStatus(const std::string& line) {
  // A terminal of exactly 25 rows has none to spare for the line.
  const bool row = rows_ == 0 || rows_ > TextScreen::ROWS;
  // While clear_ is set a full repaint is pending and would wipe the line. The closing "\x1b[K" in
  // the write below removes the tail of a longer earlier line.
  if (!row || !inAlternate_ || !Fits() || clear_) return;
  Write("\x1b[" + std::to_string(TextScreen::ROWS + 1) + ";1H\x1b[0m" + line + "\x1b[K");
}

bool Terminal::RefreshAllowed() const {
  return usable_ && std::chrono::steady_clock::now() - lastDraw_ >= REFRESH_INTERVAL;
}

std::chrono::steady_clock::time_point Terminal::RefreshDue() const {
  return usable_ && dirty_ ? lastDraw_ + REFRESH_INTERVAL : std::chrono::steady_clock::time_point::max();
}

void Terminal::Finish(const TextScreen& screen, bool textMode, bool restored) {
  if (!usable_) return;
  if (inAlternate_) {
    Write("\x1b[0m\x1b[?25h\x1b[?1049l");
    inAlternate_ = false;
  }
  // A terminal too small for the whole run gets the plain lines instead.
  if (!Fits() && !everShown_) return;
  // Set even when nothing is printed below, so that WriteLines does not repeat the text.
  everShown_ = true;
  if (restored || !textMode) return;
  // With row 4 the last one used, five rows are written.
  const int rows = screen.LastUsedRow() + 1;
  if (rows > 0) Write(Render(screen, rows, false));
}

void Terminal::WriteLines(const TextScreen& atExit) {
  if (!everShown_) Write(atExit.UsedRowsUtf8());
}

}  // namespace host
