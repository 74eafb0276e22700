// The keyboard controller, the BIOS keyboard interrupt with its buffer, the
// read-key service and the key script.
#include <gtest/gtest.h>

#include <vector>

#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/pc_devices.h"

namespace {

using platform::KeyboardBios;

// A program's keyboard hook: the BIOS handler first, then the key it stored.
struct HookedKeyboard {
  // The old vector must be read before SetVector replaces it, or the hook would call itself. The
  // routine captures this and m by reference, so the object has to stay in place while interrupts
  // can arrive.
  explicit HookedKeyboard(platform::Machine& m) {
    const platform::FarPtr old = m.cpu.Vector(0x09);
    const platform::FarPtr hook = m.cpu.RegisterRoutine(0x1000, [this, &m, old] {
      ++interrupts;
      m.cpu.CallAsInterrupt(old);
      // ReadKey waits on an empty buffer, so peek first: break codes and shift bytes interrupt
      // without storing a key.
      if (bios::PeekKey()) keys.push_back(bios::ReadKey());
    }, "keyboard hook");
    m.cpu.SetVector(0x09, hook);
  }
  int interrupts = 0;
  std::vector<std::uint16_t> keys;
};

TEST(Keyboard, EachKeyGivesTwoInterruptsAndOneBufferEntry) {
  struct Case {
    const char* name;
    std::uint16_t key;
    int interrupts;  // shifted characters bring the shift key's make and break
  };
  // A key word holds the scan code above the ASCII code: 0x1E61 is scan code 1Eh with 'a' (61h).
  // "+" shares scan code 0Dh with "=" and needs shift, hence 4 interrupts; "kp+" has its own code
  // and needs 2.
  const Case cases[] = {
      {"esc", 0x011B, 2},   {"enter", 0x1C0D, 2}, {"a", 0x1E61, 2},   {"A", 0x1E41, 4},
      {"7", 0x0837, 2},     {"-", 0x0C2D, 2},     {"+", 0x0D2B, 4},   {"=", 0x0D3D, 2},
      {"kp+", 0x4E2B, 2},   {"kp-", 0x4A2D, 2},   {"space", 0x3920, 2}, {"backspace", 0x0E08, 2},
  };
  for (const Case& c : cases) {
    platform::Machine m;
    auto& keyboard = platform::InstallKeyboard(m);
    HookedKeyboard hook(m);
    ASSERT_TRUE(keyboard.TypeKey(c.name)) << c.name;
    m.cpu.DeliveryPoint();
    EXPECT_EQ(hook.interrupts, c.interrupts) << c.name;
    EXPECT_EQ(hook.keys, std::vector<std::uint16_t>{c.key}) << c.name;
    EXPECT_EQ(m.pics.master().isr(), 0) << c.name;  // every interrupt was ended
    EXPECT_FALSE(keyboard.outputFull()) << c.name;
  }
}

TEST(Keyboard, ControllerHoldsOneByteUntilItIsRead) {
  platform::Machine m;
  auto& keyboard = platform::InstallKeyboard(m);
  // With interrupts off the BIOS handler cannot take the bytes, so the test reads the port itself.
  pc::Cli();
  keyboard.TypeKey("b");
  EXPECT_EQ(pc::In(0x64) & 0x01, 0x01);
  EXPECT_EQ(keyboard.waiting(), 1u);
  EXPECT_EQ(keyboard.interruptsRaised(), 1u);
  EXPECT_EQ(pc::In(0x60), 0x30);
  EXPECT_EQ(keyboard.interruptsRaised(), 2u);  // the break code follows now
  // The break code is the make code with bit 7 set: 0x30 | 0x80 = 0xB0.
  EXPECT_EQ(pc::In(0x60), 0xB0);
  EXPECT_EQ(pc::In(0x64) & 0x01, 0x00);
  EXPECT_FALSE(platform::KeyStrokeFor("nosuchkey"));
}

TEST(Keyboard, FullBufferDropsKeys) {
  platform::Machine m;
  auto& keyboard = platform::InstallKeyboard(m);
  for (int i = 0; i < 20; ++i) keyboard.TypeKey("x");
  m.cpu.DeliveryPoint();
  // Sixteen slots, one of which always stays free.
  std::vector<std::uint16_t> keys;
  while (bios::PeekKey()) keys.push_back(bios::ReadKey());
  EXPECT_EQ(keys, std::vector<std::uint16_t>(15, 0x2D78));
  // Equal head and tail mean empty, which is why a full ring must keep a slot free.
  EXPECT_EQ(pc::PeekW(KeyboardBios::BDA, KeyboardBios::HEAD), pc::PeekW(KeyboardBios::BDA, KeyboardBios::TAIL));
}

TEST(Keyboard, ScriptTypesAtItsTimesAndReadKeyWaits) {
  platform::Machine m;
  platform::KeyboardConfig config;
  config.script = {{platform::PIT_HZ, "enter"}, {2 * platform::PIT_HZ, "esc"}};
  platform::InstallKeyboard(m, config);
  EXPECT_EQ(m.clock.NextEvent(), platform::PIT_HZ);
  // The wait moves the clock to the scripted key, one second of timer ticks in, and no further.
  EXPECT_EQ(bios::ReadKey(), 0x1C0D);
  EXPECT_EQ(m.clock.now(), platform::PIT_HZ);
  EXPECT_EQ(bios::ReadKey(), 0x011B);
  EXPECT_EQ(m.clock.now(), 2 * platform::PIT_HZ);
  m.Idle();  // the release
  EXPECT_EQ(m.clock.now(), 2 * platform::PIT_HZ + config.releaseAfter);
  EXPECT_EQ(m.clock.NextEvent(), platform::NEVER);
  EXPECT_FALSE(bios::PeekKey());

  // An unknown key name is refused at installation, not when its time comes.
  config.script = {{0, "nosuchkey"}};
  EXPECT_THROW(platform::InstallKeyboard(m, config), std::invalid_argument);
}

}  // namespace
