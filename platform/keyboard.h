// The keyboard: the controller's data port 60h and status port 64h with IRQ 1,
// the BIOS keyboard interrupt (INT 9) that turns scan codes into keys in the
// BIOS keyboard buffer (US layout, shift tracked), the BIOS read-key service
// (INT 16h) on that buffer, and a script that types keys at virtual times.
//
// The controller holds one byte at a time: the next byte from the keyboard
// comes into the output buffer, with a new IRQ 1, only after the previous
// one was read from port 60h.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/machine.h"

namespace platform {

// The bytes a key sends when pressed and when released (a shifted character
// comes with the left shift key around it).
struct KeyStroke {
  std::vector<std::uint8_t> press;
  std::vector<std::uint8_t> release;
};
// Key names: "esc", "enter", "space", "backspace", "tab", "kp+", "kp-", "kp*",
// or one printable character ("a", "A", "7", "+", "-", "="...).
std::optional<KeyStroke> KeyStrokeFor(std::string_view name);

class KeyboardController : public Device {
 public:
  static constexpr int IRQ = 1;
  static constexpr std::uint16_t DATA_PORT = 0x60;
  static constexpr std::uint16_t STATUS_PORT = 0x64;
  static constexpr std::uint8_t STATUS_OUTPUT_FULL = 0x01;
  // System flag (self-test passed) and keyboard not inhibited.
  static constexpr std::uint8_t STATUS_IDLE = 0x14;

  explicit KeyboardController(Machine& machine) : machine_(machine) {}
  void AttachPorts(Ports& ports);

  // Bytes arriving from the keyboard, in order.
  void Send(std::span<const std::uint8_t> bytes);
  void Press(std::uint8_t scanCode) { Send(std::span<const std::uint8_t>(&scanCode, 1)); }
  void Release(std::uint8_t scanCode);
  // Press and release of a named key, one after the other; false for an unknown name.
  bool TypeKey(std::string_view name);

  bool outputFull() const { return full_; }
  void Restart() override {
    queue_.clear();
    output_ = 0;
    full_ = false;
    interrupts_ = 0;
  }
  std::size_t waiting() const { return queue_.size(); }
  std::uint64_t interruptsRaised() const { return interrupts_; }
  void Report(ReportLines& lines) const override;

 private:
  std::uint8_t ReadData();
  void WriteData(std::uint8_t command);
  void Refill();

  Machine& machine_;
  std::deque<std::uint8_t> queue_;
  std::uint8_t output_ = 0;
  bool full_ = false;
  std::uint64_t interrupts_ = 0;
};

// The BIOS's keyboard interrupt and its buffer at 0040:001Eh-003Dh.
class KeyboardBios : public Device {
 public:
  static constexpr std::uint16_t BDA = 0x0040;
  static constexpr std::uint16_t SHIFT_FLAGS = 0x17;
  static constexpr std::uint16_t HEAD = 0x1A;
  static constexpr std::uint16_t TAIL = 0x1C;
  static constexpr std::uint16_t BUFFER_START = 0x80;  // words holding the buffer's bounds
  static constexpr std::uint16_t BUFFER_END = 0x82;
  static constexpr std::uint16_t EXTENDED_FLAGS = 0x96;
  static constexpr std::uint16_t FIRST_SLOT = 0x1E;
  static constexpr std::uint16_t PAST_LAST_SLOT = 0x3E;

  explicit KeyboardBios(Machine& machine) : machine_(machine) {}
  // Sets up the buffer and hooks INT 9.
  void Install();
  // The INT 9 routine.
  void Interrupt();
  // Scan code and ASCII code of a make code under the given shift state.
  static std::uint16_t Translate(std::uint8_t make, bool shift, bool extended);

  void Restart() override { stored_ = dropped_ = 0; }
  std::uint64_t keysStored() const { return stored_; }
  std::uint64_t keysDropped() const { return dropped_; }
  void Report(ReportLines& lines) const override;

 private:
  void Store(std::uint16_t key);

  Machine& machine_;
  std::uint64_t stored_ = 0, dropped_ = 0;
};

// INT 16h, AH=00h: waits for a key (the machine idles with interrupts enabled
// while the buffer is empty) and removes it: scan code in the high byte, ASCII
// in the low byte.
std::uint16_t BiosReadKey(Machine& machine);
// INT 16h, AH=01h: the next key without removing it, if there is one.
std::optional<std::uint16_t> BiosPeekKey(Machine& machine);

struct ScriptedKey {
  Tick at;
  std::string key;
};

// Types keys at given virtual times: the press at its tick, the release
// `releaseAfter` later.
class KeyScript : public Device, public TimedDevice {
 public:
  KeyScript(Machine& machine, KeyboardController& keyboard, const std::vector<ScriptedKey>& keys, Tick releaseAfter);
  Tick NextEvent() const override;
  void AdvanceTo(Tick now) override;
  // The script starts again from its first key; its ticks count from time 0.
  void Restart() override { next_ = 0; }
  std::size_t remaining() const { return events_.size() - next_; }

 private:
  struct Event {
    Tick at;
    std::vector<std::uint8_t> bytes;
  };
  KeyboardController& keyboard_;
  std::vector<Event> events_;
  std::size_t next_ = 0;
};

struct KeyboardConfig {
  std::vector<ScriptedKey> script;
  Tick releaseAfter = PIT_HZ / 100;  // 10 ms
};

// The controller and the BIOS keyboard services, plus a key script when the
// configuration has one. Throws std::invalid_argument for an unknown key name.
KeyboardController& InstallKeyboard(Machine& machine, const KeyboardConfig& config = {});

}  // namespace platform
