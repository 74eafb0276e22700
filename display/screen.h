// Screen choice and the title picture: the text screen with the banner, or
// the 640x480 16-colour graphic screen that the displays draw on.
#pragma once
#include <cstdint>

#include "platform/types.h"

struct ScreenStateRecord {
  std::uint8_t SavedVideoMode;  // the BIOS mode before the program
  platform::FarPtr GraphicsFont;
};
constexpr ScreenStateRecord SCREEN_STATE_START = {.SavedVideoMode = 0, .GraphicsFont = {}};
extern ScreenStateRecord ScreenState;

void ScreenSetup();
void ScreenRestore();
