// A copy of the 80x25 text screen (characters and attributes) for the host's
// terminal and files.
#pragma once
#include <array>
#include <cstdint>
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
};

}  // namespace host
