// The message catalogue: every text the program prints. Catalogue messages
// carry the three-byte prefix (a filler byte and "%a") that the print
// routine skips; every string ends with "$".
#pragma once
#include <cstdint>

extern const std::uint8_t MsgReadError[];
extern const std::uint8_t MsgShrinkError[];
extern const std::uint8_t MsgAllocationError[];
extern const std::uint8_t* const MsgVersion;
extern const std::uint8_t MsgTitle[];
extern const std::uint8_t MsgInstruments[];
extern const std::uint8_t BannerText[];

constexpr int BANNER_LINE_LENGTH = 79;
