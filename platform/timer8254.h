// An 8254 programmable interval timer as the devices that carry one see it:
// control words, count bytes in the programmed access order, counter latch
// commands and BCD counts, for its three counters. It keeps no time itself:
// the device around it knows its clock and gates, so it tells the timer the
// count a counter shows now, and hears when a counter's setup changes.
#pragma once
#include <array>
#include <cstdint>

namespace platform {

class Timer8254 {
 public:
  static constexpr int COUNTERS = 3;

  struct Counter {
    std::uint8_t access = 3;  // control word bits 4-5: 1 low byte, 2 high byte, 3 both
    std::uint8_t mode = 0;
    bool bcd = false;
    bool loaded = false;  // a complete count was written since the control word
    bool writeHigh = false, readHigh = false;
    std::uint8_t lowByte = 0;
    std::uint32_t count = 0x10000;  // the count in clocks, 1-65536 (1-10000 in BCD)
    bool latched = false;
    std::uint16_t latch = 0;
    bool Periodic() const { return mode & 2; }  // modes 2 and 3 (and their aliases 6 and 7)
  };

  // The device the timer sits in.
  class Owner {
   public:
    virtual ~Owner() = default;
    // What the counter shows at this moment (for reads and latch commands).
    virtual std::uint16_t CurrentCount(int index) const = 0;
    // A control word or a new count for the counter is about to apply.
    virtual void CounterWillChange(int /*index*/) {}
    // A complete count was written; `wasCounting` tells whether the counter
    // already had one since its last control word.
    virtual void CountLoaded(int /*index*/, bool /*wasCounting*/) {}
  };

  explicit Timer8254(Owner& owner) : owner_(owner) {}

  void WriteControl(std::uint8_t value);
  void WriteCount(int index, std::uint8_t value);
  std::uint8_t ReadCount(int index);

  const Counter& counter(int index) const { return counters_[static_cast<std::size_t>(index)]; }

  // All three counters, for a device that returns to an earlier state.
  using State = std::array<Counter, COUNTERS>;
  const State& state() const { return counters_; }
  void Restore(const State& state) { counters_ = state; }

 private:
  Counter& At(int index) { return counters_[static_cast<std::size_t>(index)]; }

  Owner& owner_;
  State counters_{};
};

}  // namespace platform
