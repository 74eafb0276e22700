#include "app/messages.h"

#include <array>

#include "app/build_config.h"

// Three-byte prefix: a filler byte (90h) and "%a".
const std::uint8_t MsgReadError[] = "\220%aFehler beim lesen des Soundtraker-Musikfiles !!\r\n$";
const std::uint8_t MsgShrinkError[] = "\220%aMemory Fehler (Kein Speicherplatz \077\077 \r\n$";
const std::uint8_t MsgAllocationError[] = "\220%aMemory allocation error\r\n$";
const std::uint8_t MsgTitle[] = "\220%aTitel: $";
const std::uint8_t MsgInstruments[] = "\220%aInstrumente:\r\n$";
// Printed without prefix: "Version ", the version and blanks to 16 characters.
constexpr int VERSION_FIELD = 16;
constexpr auto VERSION_TEXT = [] {
  std::array<std::uint8_t, VERSION_FIELD + 2> text{};
  const char prefix[] = "Version ";
  int n = 0;
  for (int i = 0; prefix[i] != 0; ++i) text[n++] = static_cast<std::uint8_t>(prefix[i]);
  for (int i = 0; PROGRAM_VERSION[i] != 0; ++i) text[n++] = static_cast<std::uint8_t>(PROGRAM_VERSION[i]);
  while (n < VERSION_FIELD) text[n++] = ' ';
  text[n] = '$';
  return text;
}();
static_assert(sizeof "Version " - 1 + sizeof PROGRAM_VERSION - 1 <= VERSION_FIELD);
const std::uint8_t* const MsgVersion = VERSION_TEXT.data();

// Two lines of 79 characters in code page 437: the title and our notice in a
// frame without upper edge, then the frame's lower edge.
const std::uint8_t BannerText[] =
    "\263 Tonvala - MOD-Spieler f\201r Media Vision Pro Audio      (c) 2026 Tonvala-Team \263\r\n"
    "\300\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\331\r\n$";
