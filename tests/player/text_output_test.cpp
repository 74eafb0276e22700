// PrintString's cursor rules and the hex output, on the text screen.
#include <gtest/gtest.h>

#include <string>

#include "app/text_output.h"
#include "platform/machine.h"

namespace {

class TextOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    TextCursor.CursorColumn = 0;
    TextCursor.CursorRow = 0;
    TextCursor.TextAttribute = ATTR_LIGHT_RED;
    TextCursor.GraphicTextPath = 0;
  }
  std::string Row(int row) const {
    std::string s;
    for (int c = 0; c < 80; ++c) s += static_cast<char>(machine.video.CharAt(row, c));
    return s;
  }
  void Print(const std::string& text) { PrintString(reinterpret_cast<const std::uint8_t*>(text.c_str())); }
  platform::Machine machine;
};

TEST_F(TextOutput, LongTextWrapsAndScrollsAtTheLastRow) {
  TextCursor.CursorRow = 24;
  TextCursor.CursorColumn = 75;
  Print("0123456789$");
  // The first five characters end row 24; it scrolls and the rest follows on row 24.
  EXPECT_EQ(TextCursor.CursorRow, 24);
  EXPECT_EQ(TextCursor.CursorColumn, 5);
  EXPECT_EQ(Row(23).substr(75), "01234");
  EXPECT_EQ(Row(24).substr(0, 5), "56789");
  EXPECT_EQ(machine.video.AttrAt(24, 79), ATTR_LIGHT_RED);  // the new line takes the attribute
}

TEST_F(TextOutput, CarriageReturnAndLineFeedAlone) {
  TextCursor.CursorRow = 3;
  Print("abc\r$");
  EXPECT_EQ(TextCursor.CursorColumn, 0);
  EXPECT_EQ(TextCursor.CursorRow, 3);
  TextCursor.CursorColumn = 7;
  TextCursor.CursorRow = 24;
  Print("X\n$");
  EXPECT_EQ(TextCursor.CursorColumn, 8);  // LF keeps the column
  EXPECT_EQ(TextCursor.CursorRow, 24);
  EXPECT_EQ(Row(23)[7], 'X');  // and scrolled the screen
}

TEST_F(TextOutput, PrefixedStringsSkipTheirFirstThreeBytes) {
  Print("x%aTitel$");
  EXPECT_EQ(Row(0).substr(0, 6), "Titel ");
  TextCursor.CursorColumn = 0;
  TextCursor.CursorRow = 1;
  Print("%aXY$");  // the prefix test looks at the second and third byte only
  EXPECT_EQ(Row(1).substr(0, 4), "%aXY");
}

TEST_F(TextOutput, HexBytes) {
  const std::pair<int, const char*> cases[] = {{0, "00"}, {10, "0a"}, {255, "ff"}, {0x5C, "5c"}};
  for (auto [value, text] : cases) {
    TextCursor.CursorColumn = 10;
    TextCursor.CursorRow = 5;
    PrintHexByte(static_cast<std::uint8_t>(value));
    EXPECT_EQ(Row(5).substr(10, 2), text);
    EXPECT_EQ(TextCursor.CursorColumn, 12);
  }
}

}  // namespace
