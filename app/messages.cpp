#include "app/messages.h"

// Three-byte prefix: a filler byte (90h) and "%a".
const std::uint8_t MsgReadError[] = "\220%aFehler beim lesen des Soundtraker-Musikfiles !!\r\n$";
const std::uint8_t MsgShrinkError[] = "\220%aMemory Fehler (Kein Speicherplatz \077\077 \r\n$";
const std::uint8_t MsgAllocationError[] = "\220%aMemory allocation error\r\n$";
const std::uint8_t MsgTitle[] = "\220%aTitel: $";
const std::uint8_t MsgInstruments[] = "\220%aInstrumente:\r\n$";
// Printed without prefix.
const std::uint8_t MsgVersion[] = "Version 1.5     $";

// Two lines of 79 characters in code page 437: the title and our notice in a
// frame without upper edge, then the frame's lower edge.
const std::uint8_t BannerText[] =
    "\263 Tonvala - MOD-Spieler f\201r Media Vision Pro Audio      (c) 2026 Tonvala-Team \263\r\n"
    "\300\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\331\r\n$";
