// A copy of the 80x25 text screen (characters and attributes) for the host's
// terminal and files.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/bios_video.h"

namespace host {

struct TextScreen {
  static constexpr int COLUMNS = platform::VideoBios::COLUMNS;
  static constexpr int ROWS = platform::VideoBios::ROWS;
  std::array<std::uint8_t, COLUMNS * ROWS> chars{};
  std::array<std::uint8_t, COLUMNS * ROWS> attrs{};

  static TextScreen Capture(const platform::VideoBios& video);
  static TextScreen Blank();
  bool operator==(const TextScreen&) const = default;
  // 25 lines of 80 characters in UTF-8, each ending with a newline.
  std::string ToUtf8() const;
  std::string RowUtf8(int row) const;
  int LastUsedRow() const;  // -1 when every cell is a blank
  // The rows down to the last used one, each without its trailing blanks and
  // ending with a newline: the screen as plain lines for a log.
  std::string UsedRowsUtf8() const;
};

// The text screen as it stood just before the program last left a text mode
// (at exit, when it set its saved mode back), or as it stands at the end.
class TextScreenAtExit {
 public:
  void ModeWillChange(const platform::VideoBios& video);
  TextScreen Take(const platform::VideoBios& video) const;

 private:
  std::optional<TextScreen> beforeModeChange_;
};

}  // namespace host
