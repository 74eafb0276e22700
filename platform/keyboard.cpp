/*
 * Carries keys from a script or a caller to the program the way a PC does. Scan codes wait in the
 * controller's queue and move one at a time into its output byte, each raising an interrupt. The
 * BIOS handler reads the byte, tracks shift and prefix state, and puts translated keys into a ring
 * buffer in the BIOS data area, where BiosPeekKey and BiosReadKey find them. A key can thus have
 * left the queue and still wait in the buffer.
 */
#include "platform/keyboard.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

namespace platform {

namespace {
constexpr std::uint8_t BREAK = 0x80;
constexpr std::uint8_t LEFT_SHIFT = 0x2A;
constexpr std::uint8_t RIGHT_SHIFT = 0x36;
constexpr std::uint8_t EXTENDED_PREFIX = 0xE0;
constexpr std::uint8_t PAUSE_PREFIX = 0xE1;
constexpr std::uint8_t LAST_SCAN = 0x58;  // F12
constexpr std::uint8_t LEFT_SHIFT_FLAG = 0x02;
constexpr std::uint8_t RIGHT_SHIFT_FLAG = 0x01;
constexpr std::uint8_t LAST_WAS_E0 = 0x02;
constexpr std::uint8_t KEYBOARD_ACK = 0xFA;
constexpr std::uint8_t KEYBOARD_ECHO = 0xEE;

using KeyTable = std::array<std::uint8_t, LAST_SCAN + 1>;

// Keys in a row have consecutive scan codes, so "qwertyuiop[]" from 10h puts q at 10h and ] at
// 1Bh.
void Fill(KeyTable& table, std::uint8_t first, std::string_view chars) {
  for (std::size_t i = 0; i < chars.size(); ++i) table[first + i] = static_cast<std::uint8_t>(chars[i]);
}

// The US layout as the BIOS translates it; zero where a key has no character.
struct Layout {
  KeyTable normal{}, shifted{};
  Layout() {
    for (KeyTable* t : {&normal, &shifted}) {
      (*t)[0x01] = 0x1B;
      (*t)[0x0E] = 0x08;
      (*t)[0x1C] = 0x0D;
      (*t)[0x37] = '*';
      (*t)[0x39] = ' ';
      (*t)[0x4A] = '-';
      (*t)[0x4E] = '+';
    }
    // Only without shift: Shift+Tab has no character and is stored as 0F00h.
    normal[0x0F] = 0x09;
    Fill(normal, 0x02, "1234567890-=");
    Fill(normal, 0x10, "qwertyuiop[]");
    Fill(normal, 0x1E, "asdfghjkl;'`");
    Fill(normal, 0x2B, "\\zxcvbnm,./");
    Fill(shifted, 0x02, "!@#$%^&*()_+");
    Fill(shifted, 0x10, "QWERTYUIOP{}");
    Fill(shifted, 0x1E, "ASDFGHJKL:\"~");
    Fill(shifted, 0x2B, "|ZXCVBNM<>?");
    // Without Num Lock the keypad gives digits only with shift.
    Fill(shifted, 0x47, "789-456+1230.");
  }
};
const Layout& Us() {
  static const Layout layout;
  return layout;
}

// Keys that change a state the BIOS keeps but put nothing in the buffer.
bool IsStateKey(std::uint8_t make) {
  // Ctrl, Alt, Caps Lock, Num Lock and Scroll Lock. The shift keys are not listed because
  // Interrupt deals with them before it asks here.
  return make == 0x1D || make == 0x38 || make == 0x3A || make == 0x45 || make == 0x46;
}

std::optional<std::uint8_t> NamedScan(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static constexpr std::pair<std::string_view, std::uint8_t> NAMES[] = {
      {"esc", 0x01}, {"enter", 0x1C}, {"space", 0x39}, {"backspace", 0x0E},
      {"tab", 0x0F}, {"kp+", 0x4E},   {"kp-", 0x4A},   {"kp*", 0x37},
  };
  for (const auto& [n, scan] : NAMES) {
    if (lower == n) return scan;
  }
  return std::nullopt;
}

// Main-block keys only, so that "+" and "-" are the ones beside the digits.
std::optional<std::uint8_t> FindScan(const KeyTable& table, char c) {
  for (std::uint8_t scan = 0x02; scan <= 0x35; ++scan) {
    if (table[scan] == static_cast<std::uint8_t>(c)) return scan;
  }
  return std::nullopt;
}
}  // namespace

// Key names come first, then single characters, unshifted before shifted. "a" gives press 1Eh and
// release 9Eh; "A" gives press 2Ah 1Eh and release 9Eh AAh, so shift goes down first and up last.
std::optional<KeyStroke> KeyStrokeFor(std::string_view name) {
  const auto plain = [](std::uint8_t scan) {
    return KeyStroke{{scan}, {static_cast<std::uint8_t>(scan | BREAK)}};
  };
  if (const auto scan = NamedScan(name)) return plain(*scan);
  if (name.size() != 1) return std::nullopt;
  // The space bar's code lies past the range FindScan searches.
  if (name[0] == ' ') return plain(0x39);
  if (const auto scan = FindScan(Us().normal, name[0])) return plain(*scan);
  if (const auto scan = FindScan(Us().shifted, name[0])) {
    return KeyStroke{{LEFT_SHIFT, *scan}, {static_cast<std::uint8_t>(*scan | BREAK), LEFT_SHIFT | BREAK}};
  }
  return std::nullopt;
}

// --- controller ------------------------------------------------------------

void KeyboardController::AttachPorts(Ports& ports) {
  ports.Map(DATA_PORT, [this] { return ReadData(); }, [this](std::uint8_t v) { WriteData(v); });
  // Controller commands on 64h (self-test, A20, reset) are not modelled.
  ports.Map(STATUS_PORT, [this] { return static_cast<std::uint8_t>(STATUS_IDLE | (full_ ? STATUS_OUTPUT_FULL : 0)); },
            [](std::uint8_t) {});
}

void KeyboardController::Send(std::span<const std::uint8_t> bytes) {
  queue_.insert(queue_.end(), bytes.begin(), bytes.end());
  Refill();
}

void KeyboardController::Release(std::uint8_t scanCode) { Press(static_cast<std::uint8_t>(scanCode | BREAK)); }

bool KeyboardController::TypeKey(std::string_view name) {
  const auto stroke = KeyStrokeFor(name);
  if (!stroke) return false;
  Send(stroke->press);
  Send(stroke->release);
  return true;
}

std::uint8_t KeyboardController::ReadData() {
  // Reading an empty buffer gives the last byte again, as the controller does.
  const std::uint8_t value = output_;
  // Taking the byte frees the output for the next one in the queue, which brings its own
  // interrupt.
  if (full_) {
    full_ = false;
    Refill();
  }
  return value;
}

void KeyboardController::WriteData(std::uint8_t command) {
  // A byte written here goes to the keyboard, which acknowledges every
  // command (and echoes the echo command).
  const std::uint8_t answer = command == KEYBOARD_ECHO ? KEYBOARD_ECHO : KEYBOARD_ACK;
  // The answer queues behind scan codes still waiting. Both FAh and EEh have the top bit set, so
  // the BIOS handler takes them for releases and stores no key.
  Send(std::span<const std::uint8_t>(&answer, 1));
}

// At most one byte is on offer at a time, and it is not overwritten before it is read. The output
// is filled before the interrupt is raised because the handler reads it.
void KeyboardController::Refill() {
  if (full_ || queue_.empty()) return;
  output_ = queue_.front();
  queue_.pop_front();
  full_ = true;
  machine_.pics.RaiseIrq(IRQ);
  ++interrupts_;
}

void KeyboardController::Report(ReportLines& lines) const {
  lines.emplace_back("keyboard_interrupts", std::to_string(interrupts_));
}

// --- BIOS ------------------------------------------------------------------

void KeyboardBios::Install() {
  Memory& mem = machine_.memory;
  mem.Write16(BDA, BUFFER_START, FIRST_SLOT);
  mem.Write16(BDA, BUFFER_END, PAST_LAST_SLOT);
  mem.Write16(BDA, HEAD, FIRST_SLOT);
  mem.Write16(BDA, TAIL, FIRST_SLOT);
  mem.Write8(BDA, SHIFT_FLAGS, 0);
  mem.Write8(BDA, EXTENDED_FLAGS, 0);
  const FarPtr handler =
      machine_.cpu.RegisterRoutine(Machine::BIOS_SEGMENT, [this] { Interrupt(); }, "BIOS keyboard INT 9");
  machine_.cpu.SetVector(0x09, handler);
}

// The scan code goes in the high byte and the character in the low byte: 1Eh with shift gives
// 1E41h, and F1 (3Bh) gives 3B00h.
std::uint16_t KeyboardBios::Translate(std::uint8_t make, bool shift, bool extended) {
  const auto scanWord = static_cast<std::uint16_t>(make << 8);
  if (extended) {
    // The grey keys: keypad Enter and "/" keep their characters, the rest have none.
    if (make == 0x1C) return scanWord | 0x0D;
    if (make == 0x35) return scanWord | '/';
    return scanWord;
  }
  if (make > LAST_SCAN) return scanWord;
  return scanWord | (shift ? Us().shifted : Us().normal)[make];
}

void KeyboardBios::Interrupt() {
  Memory& mem = machine_.memory;
  const std::uint8_t code = machine_.ports.In(KeyboardController::DATA_PORT);
  const std::uint8_t extendedFlags = mem.Read8(BDA, EXTENDED_FLAGS);
  if (code == EXTENDED_PREFIX || code == PAUSE_PREFIX) {
    // The prefix and the code it belongs to arrive in separate interrupts, so the flag waits in
    // the BIOS data area until the next byte clears it.
    mem.Write8(BDA, EXTENDED_FLAGS, extendedFlags | LAST_WAS_E0);
  } else {
    const bool extended = extendedFlags & LAST_WAS_E0;
    mem.Write8(BDA, EXTENDED_FLAGS, extendedFlags & ~LAST_WAS_E0);
    const auto make = static_cast<std::uint8_t>(code & ~BREAK);
    const bool release = code & BREAK;
    if (make == LEFT_SHIFT || make == RIGHT_SHIFT) {
      // Shift codes after E0 are the keyboard's own bracket around grey keys.
      if (!extended) {
        const std::uint8_t bit = make == LEFT_SHIFT ? LEFT_SHIFT_FLAG : RIGHT_SHIFT_FLAG;
        const std::uint8_t flags = mem.Read8(BDA, SHIFT_FLAGS);
        // Each shift key has its own bit, so releasing one while the other is down leaves shift in
        // force.
        mem.Write8(BDA, SHIFT_FLAGS, static_cast<std::uint8_t>(release ? flags & ~bit : flags | bit));
      }
    } else if (!release && make != 0 && make <= LAST_SCAN && !IsStateKey(make)) {
      // Pause does not get this far: after its E1h prefix come 1Dh and 45h, both state keys, and
      // then their releases.
      const bool shift = mem.Read8(BDA, SHIFT_FLAGS) & (LEFT_SHIFT_FLAG | RIGHT_SHIFT_FLAG);
      Store(Translate(make, shift, extended));
    }
  }
  // End of interrupt to the first interrupt controller. Without it the controller would hold back
  // further keyboard interrupts, including one that reading the data port above may just have
  // raised.
  machine_.ports.Out(0x20, 0x20);
}

void KeyboardBios::Store(std::uint16_t key) {
  Memory& mem = machine_.memory;
  const std::uint16_t tail = mem.Read16(BDA, TAIL);
  auto next = static_cast<std::uint16_t>(tail + 2);
  if (next >= mem.Read16(BDA, BUFFER_END)) next = mem.Read16(BDA, BUFFER_START);
  // One slot stays unused, since a full ring would otherwise have head equal to tail and look
  // empty.
  if (next == mem.Read16(BDA, HEAD)) {
    ++dropped_;  // full: the BIOS beeps and forgets the key
    return;
  }
  // The key goes in before the tail moves, so the tail never takes in an unwritten slot.
  mem.Write16(BDA, tail, key);
  mem.Write16(BDA, TAIL, next);
  ++stored_;
}

void KeyboardBios::Report(ReportLines& lines) const {
  lines.emplace_back("bios_keys_stored", std::to_string(stored_));
  lines.emplace_back("bios_keys_dropped", std::to_string(dropped_));
}

std::optional<std::uint16_t> BiosPeekKey(Machine& machine) {
  const Memory& mem = machine.memory;
  const std::uint16_t head = mem.Read16(KeyboardBios::BDA, KeyboardBios::HEAD);
  if (head == mem.Read16(KeyboardBios::BDA, KeyboardBios::TAIL)) return std::nullopt;
  return mem.Read16(KeyboardBios::BDA, head);
}

std::uint16_t BiosReadKey(Machine& machine) {
  using B = KeyboardBios;
  Memory& mem = machine.memory;
  const bool flags = machine.cpu.PushFlags();
  // The BIOS waits with interrupts enabled, so the keyboard can fill the buffer.
  while (mem.Read16(B::BDA, B::HEAD) == mem.Read16(B::BDA, B::TAIL)) {
    // A caller may come with interrupts off, and then INT 9 could not run and the loop would not
    // end.
    machine.cpu.Sti();
    machine.Idle();
  }
  const std::uint16_t head = mem.Read16(B::BDA, B::HEAD);
  const std::uint16_t key = mem.Read16(B::BDA, head);
  auto next = static_cast<std::uint16_t>(head + 2);
  if (next >= mem.Read16(B::BDA, B::BUFFER_END)) next = mem.Read16(B::BDA, B::BUFFER_START);
  mem.Write16(B::BDA, B::HEAD, next);
  machine.cpu.PopFlags(flags);  // IRET
  return key;
}

// --- script ----------------------------------------------------------------

KeyScript::KeyScript(Machine& machine, KeyboardController& keyboard, const std::vector<ScriptedKey>& keys,
                     Tick releaseAfter)
    : keyboard_(keyboard) {
  // An event must lie ahead of the clock, or time could never move past it.
  const Tick earliest = machine.clock.now() + 1;
  for (const ScriptedKey& k : keys) {
    auto stroke = KeyStrokeFor(k.key);
    // One unknown name rejects the whole script.
    if (!stroke) throw std::invalid_argument("unknown key name: " + k.key);
    // With the clock at 100, a key meant for tick 40 moves to 101.
    const Tick at = std::max(k.at, earliest);
    events_.push_back({at, std::move(stroke->press)});
    // At least one tick after the press, even when releaseAfter is 0.
    events_.push_back({at + std::max<Tick>(releaseAfter, 1), std::move(stroke->release)});
  }
  // Stable, so events for the same tick keep script order.
  std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
}

Tick KeyScript::NextEvent() const { return next_ < events_.size() ? events_[next_].at : NEVER; }

void KeyScript::AdvanceTo(Tick now) {
  // When the clock jumps over several events, they are all sent, in order.
  while (next_ < events_.size() && events_[next_].at <= now) {
    keyboard_.Send(events_[next_].bytes);
    ++next_;
  }
}

KeyboardController& InstallKeyboard(Machine& machine, const KeyboardConfig& config) {
  // The script keeps a reference to the controller, so the controller has to exist first.
  auto& keyboard = machine.AddDevice<KeyboardController>(machine);
  keyboard.AttachPorts(machine.ports);
  machine.AddDevice<KeyboardBios>(machine).Install();
  if (!config.script.empty()) {
    auto& script = machine.AddDevice<KeyScript>(machine, keyboard, config.script, config.releaseAfter);
    machine.clock.Add(&script);
  }
  return keyboard;
}

}  // namespace platform
