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

// The four key actions, made of single byte stores: the replay may be in the
// middle of a tick. Enter stops, Esc stops with exit code 128, + and - skip
// to the next and the previous position at the end of the current row.
void RequestStop();
void RequestEscape();
void RequestNextPosition();
void RequestPreviousPosition();
