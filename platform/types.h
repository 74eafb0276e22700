// Basic machine types shared by every device and service of the simulated PC.
#pragma once
#include <cstdint>
#include <functional>

namespace platform {

// Video modes 0-3 and 7 are the text modes; every other mode is graphic.
constexpr bool IsTextMode(std::uint8_t mode) { return mode <= 3 || mode == 7; }

// A real-mode far pointer: offset first, as it lies in memory.
struct FarPtr {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
  bool IsNull() const { return offset == 0 && segment == 0; }
  friend bool operator==(const FarPtr&, const FarPtr&) = default;
};

// The register file the program's own code can see. Native code keeps its
// working values in C++ variables; these are the registers that services and
// interrupt routines save, load and hand over (segment registers, AX for
// results), so the parts of the program that rely on them have them.
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0, ds = 0, bp = 0;
  friend bool operator==(const Registers&, const Registers&) = default;
};

// Native code placed at a far address: an interrupt handler, a far-called
// routine or a service's entry point.
using Routine = std::function<void()>;

// Ticks of the PC's 1193180 Hz timer clock: the unit of virtual time.
using Tick = std::uint64_t;
constexpr Tick PIT_HZ = 1193180;
constexpr Tick NEVER = ~Tick{0};

// The whole process ends through this exception: DOS terminate throws it and
// the host's entry catches it, after which the host side is finished.
struct Terminated {
  int code;
};

}  // namespace platform
