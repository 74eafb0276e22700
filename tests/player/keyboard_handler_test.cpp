// The program's keyboard handler on the simulated keyboard: the flags each
// key sets, the keys it drops, and the handler chained behind the BIOS.
#include <gtest/gtest.h>

#include "app/image_layout.h"
#include "app/keyboard.h"
#include "app/program.h"
#include "app/program_reset.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/pc_devices.h"
#include "replay/sequencer.h"
#include "tests/player/program_image.h"

namespace {

struct Flags {
  std::uint8_t stop, exitCode, skip, breakRequested, jumpDelta;
  bool operator==(const Flags&) const = default;
};

Flags Now() {
  return {Program.StopRequested, Program.ExitCode, SkipRequest, SongPosition.breakRequested, SongPosition.jumpDelta};
}

struct KeyCase {
  const char* key;  // as the key script names it
  std::uint8_t ascii;
  std::uint8_t orderIndex;
  Flags after;
};

// From no stop, exit code 0, no skip and jumpDelta 1.
const KeyCase KEY_CASES[] = {
    {"esc", 0x1B, 3, {FLAG_SET, EXIT_CODE_ESC, 0, 0, 1}},
    {"enter", 0x0D, 3, {FLAG_SET, 0, 0, 0, 1}},
    {"+", '+', 3, {0, 0, FLAG_SET, FLAG_SET, 1}},
    {"kp+", '+', 3, {0, 0, FLAG_SET, FLAG_SET, 1}},
    {"-", '-', 3, {0, 0, FLAG_SET, FLAG_SET, 0xFF}},
    {"kp-", '-', 3, {0, 0, FLAG_SET, FLAG_SET, 0xFF}},
    {"-", '-', 0, {0, 0, FLAG_SET, FLAG_SET, 0}},  // the first pattern starts again
    {"q", 'q', 3, {0, 0, 0, 0, 1}},
    {"space", ' ', 3, {0, 0, 0, 0, 1}},
    {"=", '=', 3, {0, 0, 0, 0, 1}},
};

class KeyboardHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    program_image::Load(machine);
  }
  void TearDown() override { ResetProgramState(); }
  // The flags as at start-up, the hook left in place.
  static void StartAt(std::uint8_t orderIndex) {
    Program.StopRequested = Program.ExitCode = SkipRequest = SongPosition.breakRequested = 0;
    SongPosition.jumpDelta = 1;
    SongPosition.orderIndex = orderIndex;
  }
  platform::Machine machine;
};

TEST_F(KeyboardHandlerTest, EachKeySetsItsFlags) {
  for (const KeyCase& c : KEY_CASES) {
    StartAt(c.orderIndex);
    ActOnKey(c.ascii);
    EXPECT_EQ(Now(), c.after) << c.key << " at position " << int(c.orderIndex);
  }
}

TEST_F(KeyboardHandlerTest, TheHookedHandlerTakesEachKeyFromTheBiosBuffer) {
  auto& keyboard = platform::InstallKeyboard(machine);
  RegisterKeyboardRoutine(ImageSegment(Program.PspSegment, IMAGE_MAIN_CODE_PARA));
  HookKeyboard();
  for (const KeyCase& c : KEY_CASES) {
    StartAt(c.orderIndex);
    ASSERT_TRUE(keyboard.TypeKey(c.key)) << c.key;
    machine.cpu.DeliveryPoint();
    EXPECT_EQ(Now(), c.after) << c.key << " at position " << int(c.orderIndex);
    EXPECT_FALSE(bios::PeekKey()) << c.key << ": no key is left for DOS";
  }
  UnhookKeyboard();
  EXPECT_EQ(machine.cpu.Vector(0x09), OldKeyboardVector);
}

}  // namespace
