#include "host/native/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "host/native/write_all.h"
#include "host/run/song_course.h"

namespace host {

namespace {
constexpr std::size_t NARROWEST = 20;
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(200);


// Columns of the terminal on standard error; a line as wide would wrap.
std::size_t Columns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return std::max<std::size_t>(size.ws_col, NARROWEST);
}
}  // namespace

ProgressLine::ProgressLine(std::size_t total) : shown_(isatty(STDERR_FILENO) == 1), total_(total) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Show(std::size_t done, const std::string& current) {
  // A module done shows at once; the clock and the current module only as
  // often as the eye follows.
  const auto now = std::chrono::steady_clock::now();
  if (done == done_ && drawn_ && now - drawnAt_ < REDRAW_INTERVAL) return;
  done_ = done;
  current_ = current;
  Draw();
}

void ProgressLine::Draw() {
  if (!shown_) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::string line = std::to_string(done_) + " of " + std::to_string(total_) + " done  " + ClockText(seconds);
  if (!current_.empty()) line += "  " + current_;
  const std::size_t width = Columns() - 1;
  if (line.size() > width) line = line.substr(0, width);
  WriteAll(STDERR_FILENO, "\r" + line + "\x1b[K");
  drawn_ = true;
  drawnAt_ = std::chrono::steady_clock::now();
}

void ProgressLine::WriteAbove(const std::string& text) {
  if (text.empty()) return;
  if (drawn_) WriteAll(STDERR_FILENO, "\r\x1b[K");
  WriteAll(STDERR_FILENO, text);
  if (drawn_) Draw();
}

void ProgressLine::Clear() {
  if (drawn_) WriteAll(STDERR_FILENO, "\r\x1b[K");
  drawn_ = false;
}

}  // namespace host
