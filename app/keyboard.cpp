/*
 * Turns key presses into flags that other code acts on. The handler lets the previous one run
 * first, then takes at most one key per interrupt and hands it to ActOnKey.
 * RegisterKeyboardRoutine must come before HookKeyboard, which installs the address it stored.
 */
#include "app/keyboard.h"

#include "app/program.h"
#include "platform/pc.h"
#include "platform/pc_devices.h"
#include "replay/sequencer.h"

platform::FarPtr OldKeyboardVector;
platform::FarPtr KeyboardHandlerAddress;

namespace {
constexpr std::uint8_t KEYBOARD_VECTOR = 0x09;
constexpr std::uint16_t BIOS_DATA = 0x40;
constexpr std::uint16_t BUFFER_HEAD = 0x1A;
constexpr std::uint16_t BUFFER_TAIL = 0x1C;
constexpr std::uint8_t KEY_ESC = 0x1B;
constexpr std::uint8_t KEY_ENTER = 0x0D;
constexpr std::uint8_t KEY_PLUS = 0x2B;
constexpr std::uint8_t KEY_MINUS = 0x2D;
}  // namespace

void RequestStop() { Program.StopRequested = FLAG_SET; }

void RequestEscape() {
  Program.StopRequested = FLAG_SET;
  Program.ExitCode = EXIT_CODE_ESC;
}

void RequestNextPosition() {
  SkipRequest = FLAG_SET;
  SongPosition.breakRequested = FLAG_SET;
}

// 0xFF is minus one in byte arithmetic: 5 + 0xFF wraps to 4. The delta is stored before the flags
// go up.
void RequestPreviousPosition() {
  // At the first position the skip plays it again from its start.
  SongPosition.jumpDelta = SongPosition.orderIndex == 0 ? 0 : 0xFF;
  RequestNextPosition();
}

void RegisterKeyboardRoutine(std::uint16_t codeSegment) {
  KeyboardHandlerAddress = pc::RegisterRoutine(codeSegment, KeyboardHandler, "KeyboardHandler");
}

// A second call without UnhookKeyboard between would save this handler as the old one, and it
// would then chain to itself.
void HookKeyboard() {
  OldKeyboardVector = dos::GetVector(KEYBOARD_VECTOR);
  dos::SetVector(KEYBOARD_VECTOR, KeyboardHandlerAddress);
}

void UnhookKeyboard() { dos::SetVector(KEYBOARD_VECTOR, OldKeyboardVector); }

void ActOnKey(std::uint8_t ascii) {
  switch (ascii) {
    case KEY_ESC:
      RequestEscape();
      break;
    case KEY_ENTER:
      RequestStop();
      break;
    case KEY_PLUS:
      RequestNextPosition();
      break;
    case KEY_MINUS:
      RequestPreviousPosition();
      break;
    default:
      break;  // every other key is dropped
  }
}

void KeyboardHandler() {
  // The BIOS reads the key into its buffer and ends the interrupt.
  pc::CallAsInterrupt(OldKeyboardVector);
  const platform::Registers saved = pc::Regs();
  const bool flags = pc::PushFlags();
  pc::Cli();
  pc::Regs().ds = Program.DataSegment;
  // Equal pointers mean an empty buffer, as after a key release; a BIOS key read would then wait
  // inside the interrupt.
  if (pc::PeekW(BIOS_DATA, BUFFER_HEAD) != pc::PeekW(BIOS_DATA, BUFFER_TAIL)) {
    const auto ascii = static_cast<std::uint8_t>(bios::ReadKey());
    // The BIOS key read may have turned interrupts on again.
    pc::Cli();
    ActOnKey(ascii);
  }
  pc::Regs() = saved;
  pc::PopFlags(flags);
}
