/*
 * Copies the text screen into two flat arrays, where a cell sits at r * COLUMNS + c, and turns its
 * rows into UTF-8 through one shared helper. TextScreenAtExit keeps the copy from the latest mode
 * change that began in a text mode and prefers it to the live screen at the end.
 */
#include "host/screen/text_screen.h"

#include "host/screen/cp437.h"

namespace host {

TextScreen TextScreen::Capture(const platform::VideoBios& video) {
  TextScreen s;
  for (int r = 0; r < ROWS; ++r) {
    for (int c = 0; c < COLUMNS; ++c) {
      s.chars[r * COLUMNS + c] = video.CharAt(r, c);
      s.attrs[r * COLUMNS + c] = video.AttrAt(r, c);
    }
  }
  return s;
}

TextScreen TextScreen::Blank() {
  TextScreen s;
  s.chars.fill(' ');
  s.attrs.fill(0x07);
  return s;
}

namespace {
void AppendRow(std::string& out, const TextScreen& screen, int row) {
  for (int c = 0; c < TextScreen::COLUMNS; ++c) AppendUtf8(out, Cp437ToUnicode(screen.chars[row * TextScreen::COLUMNS + c]));
}
}  // namespace

std::string TextScreen::RowUtf8(int row) const {
  std::string out;
  AppendRow(out, *this, row);
  return out;
}

// One string, its room made once for a screen of single-byte characters.
std::string TextScreen::ToUtf8() const {
  std::string out;
  out.reserve(ROWS * (COLUMNS + 1));
  for (int r = 0; r < ROWS; ++r) {
    AppendRow(out, *this, r);
    out += '\n';
  }
  return out;
}

std::string TextScreen::UsedRowsUtf8() const {
  std::string out;
  for (int r = 0; r <= LastUsedRow(); ++r) {
    std::string row = RowUtf8(r);
    // In a row of spaces nothing is found, and npos + 1 wraps to 0, so the whole row is erased and
    // only its newline remains.
    row.erase(row.find_last_not_of(' ') + 1);
    out += row + "\n";
  }
  return out;
}

void TextScreenAtExit::ModeWillChange(const platform::VideoBios& video) {
  // The BIOS still shows the old mode here.
  if (video.IsTextMode()) beforeModeChange_ = TextScreen::Capture(video);
}

TextScreen TextScreenAtExit::Take(const platform::VideoBios& video) const {
  if (beforeModeChange_) return *beforeModeChange_;
  return video.IsTextMode() ? TextScreen::Capture(video) : TextScreen::Blank();
}

int TextScreen::LastUsedRow() const {
  for (int r = ROWS - 1; r >= 0; --r) {
    for (int c = 0; c < COLUMNS; ++c) {
      const std::uint8_t ch = chars[r * COLUMNS + c];
      // A zero byte counts as blank like a space; attributes play no part, so a coloured but empty
      // row is unused.
      if (ch != ' ' && ch != 0) return r;
    }
  }
  return -1;
}

}  // namespace host
