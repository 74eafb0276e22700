// Screen choice and the title picture: the text screen with the banner, or
// the 640x480 16-colour graphic screen that the displays draw on.
#pragma once
#include <cstdint>

#include "platform/types.h"

extern std::uint8_t SavedVideoMode;
extern platform::FarPtr GraphicsFont;

void ScreenSetup();
void ScreenRestore();
