// The four playback keys, taken in the program's own handler on the keyboard
// interrupt, chained behind the one installed before.
#pragma once
#include <cstdint>

#include "platform/types.h"

extern platform::FarPtr OldKeyboardVector;
extern platform::FarPtr KeyboardHandlerAddress;

void RegisterKeyboardRoutine(std::uint16_t codeSegment);
void HookKeyboard();
void UnhookKeyboard();
void KeyboardHandler();
// The flags one key sets, by its ASCII code: the handler's work after the key
// was taken from the BIOS buffer.
void ActOnKey(std::uint8_t ascii);
