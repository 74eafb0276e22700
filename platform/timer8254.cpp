/*
 * Turns port bytes into counter setups and counter values back into bytes. WriteControl sets the
 * byte order, mode and number format that later WriteCount and ReadCount calls follow. Reads and
 * writes keep separate low/high toggles, so a read between two count bytes does not disturb the
 * write.
 */
#include "platform/timer8254.h"

namespace platform {

namespace {
std::uint32_t CountFromRaw(std::uint16_t raw, bool bcd) {
  if (!bcd) return raw == 0 ? 0x10000 : raw;
  // Each nibble is one decimal digit: 0x1234 gives 1000 + 200 + 30 + 4 = 1234.
  const std::uint32_t decimal = (raw >> 12 & 0xF) * 1000 + (raw >> 8 & 0xF) * 100 + (raw >> 4 & 0xF) * 10 + (raw & 0xF);
  return decimal == 0 ? 10000 : decimal;
}
}  // namespace

void Timer8254::WriteControl(std::uint8_t value) {
  const int index = value >> 6;
  if (index == 3) return;  // read-back command: no device around this timer uses it
  Counter& c = At(index);
  const std::uint8_t access = (value >> 4) & 3;
  if (access == 0) {  // counter latch command
    // A repeated latch command keeps the first value until it has been read out.
    if (!c.latched) {
      c.latched = true;
      c.latch = owner_.CurrentCount(index);
    }
    return;
  }
  // Called before any field changes, so the owner can still see the old setup through counter().
  owner_.CounterWillChange(index);
  c.access = access;
  c.mode = (value >> 1) & 7;
  c.bcd = value & 1;
  // A control word stops the counter until its new count is complete.
  c.loaded = false;
  c.writeHigh = c.readHigh = c.latched = false;
}

void Timer8254::WriteCount(int index, std::uint8_t value) {
  Counter& c = At(index);
  std::uint16_t raw = 0;
  if (c.access == 1) {
    raw = value;
  } else if (c.access == 2) {
    raw = static_cast<std::uint16_t>(value << 8);
  } else if (!c.writeHigh) {
    // The low byte alone leaves the current count in force.
    c.lowByte = value;
    c.writeHigh = true;
    return;
  } else {
    raw = static_cast<std::uint16_t>(c.lowByte | (value << 8));
    c.writeHigh = false;
  }
  const bool wasCounting = c.loaded;
  owner_.CounterWillChange(index);
  c.count = CountFromRaw(raw, c.bcd);
  c.loaded = true;
  owner_.CountLoaded(index, wasCounting);
}

std::uint8_t Timer8254::ReadCount(int index) {
  Counter& c = At(index);
  // Without a latch, each byte of a pair samples the count afresh; a latch keeps both halves from
  // one moment.
  const std::uint16_t value = c.latched ? c.latch : owner_.CurrentCount(index);
  std::uint8_t result = 0;
  if (c.access == 1) {
    result = static_cast<std::uint8_t>(value);
    c.latched = false;
  } else if (c.access == 2) {
    result = static_cast<std::uint8_t>(value >> 8);
    c.latched = false;
  } else if (!c.readHigh) {
    result = static_cast<std::uint8_t>(value);
    c.readHigh = true;
  } else {
    result = static_cast<std::uint8_t>(value >> 8);
    c.readHigh = false;
    c.latched = false;
  }
  return result;
}

}  // namespace platform
