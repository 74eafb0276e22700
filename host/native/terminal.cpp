#include "host/native/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "host/screen/cp437.h"

namespace host {

namespace {
// The CGA colour order mapped to ANSI colour numbers.
constexpr int ANSI_OF_CGA[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr auto REFRESH_INTERVAL = std::chrono::milliseconds(30);

std::string Sgr(std::uint8_t attr) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const int fgCode = (fg & 8 ? 90 : 30) + ANSI_OF_CGA[fg & 7];
  const int bgCode = 40 + ANSI_OF_CGA[bg];
  return "\x1b[" + std::to_string(fgCode) + ";" + std::to_string(bgCode) + "m";
}

// Rows of the terminal on standard output; 0 when it does not say.
int TerminalRows() {
  winsize size {};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
}

// Why a terminal cannot show the screen, or an empty string when it can.
std::string WhyItDoesNotFit() {
  const char* term = std::getenv("TERM");
  if (term && std::strcmp(term, "dumb") == 0) return "this terminal (TERM=dumb) cannot show the screen";
  winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return {};
  if (size.ws_col >= TextScreen::COLUMNS && size.ws_row >= TextScreen::ROWS) return {};
  return "the terminal's " + std::to_string(size.ws_col) + "x" + std::to_string(size.ws_row) +
         " characters do not fit the 80x25 screen";
}
}  // namespace

Terminal::Terminal() {
  if (isatty(STDOUT_FILENO) != 1) return;
  const std::string problem = WhyItDoesNotFit();
  tty_ = problem.empty();
  if (!tty_) std::cerr << "tonvala: " << problem << "; its text follows at exit\n";
  // A terminal of exactly 25 rows has none to spare for the status line.
  const int rows = TerminalRows();
  statusRow_ = tty_ && (rows == 0 || rows > TextScreen::ROWS);
}

Terminal::~Terminal() {
  if (inAlternate_) Write("\x1b[0m\x1b[?25h\x1b[?1049l");
}

void Terminal::Write(const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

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
    out += "\x1b[0m";
    lastAttr = -1;
    if (r + 1 < rows || !homeFirst) out += "\r\n";
  }
  return out;
}

void Terminal::Show(const TextScreen& screen, bool textMode) {
  if (!tty_) return;
  if (!inAlternate_) {
    Write("\x1b[?1049h\x1b[?25l");
    inAlternate_ = true;
  }
  if (textMode) {
    Write(Render(screen, TextScreen::ROWS, true));
  } else {
    Write("\x1b[H\x1b[2J");
  }
  dirty_ = false;
  lastDraw_ = std::chrono::steady_clock::now();
}

void Terminal::Leave() {
  if (inAlternate_) Write("\x1b[0m\x1b[?25h\x1b[?1049l");
  inAlternate_ = false;
  dirty_ = true;
  lastDraw_ = {};
}

void Terminal::ShowStatus(const std::string& line) {
  if (!statusRow_ || !inAlternate_) return;
  Write("\x1b[" + std::to_string(TextScreen::ROWS + 1) + ";1H\x1b[0m" + line.substr(0, TextScreen::COLUMNS) +
        "\x1b[K");
}

bool Terminal::DueForRefresh() const {
  return tty_ && dirty_ && std::chrono::steady_clock::now() - lastDraw_ >= REFRESH_INTERVAL;
}

void Terminal::Finish(const TextScreen& screen, bool textMode, bool restored) {
  if (!tty_) return;
  if (inAlternate_) {
    Write("\x1b[0m\x1b[?25h\x1b[?1049l");
    inAlternate_ = false;
  }
  if (restored || !textMode) return;
  const int rows = screen.LastUsedRow() + 1;
  if (rows > 0) Write(Render(screen, rows, false));
}

void Terminal::WriteLines(const TextScreen& atExit) {
  if (!tty_) Write(atExit.UsedRowsUtf8());
}

}  // namespace host
