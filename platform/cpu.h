// The one CPU: the interrupt flag, the interrupt vector table at 0000:0000,
// routines registered at far addresses, and the delivery of device
// interrupts. There is no instruction emulation: the program is native code
// and calls in here where a real program would execute CLI, STI, INT, a far
// call or port I/O. Those calls are the points where a pending device
// interrupt is taken, provided the interrupt flag is set.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "platform/memory.h"
#include "platform/pic.h"
#include "platform/types.h"

namespace platform {

class Cpu {
 public:
  using Routine = platform::Routine;

  Cpu(Memory& memory, InterruptControllers& pics) : memory_(memory), pics_(pics) {}

  Registers regs;

  bool interruptFlag() const { return interruptFlag_; }
  void Cli() { interruptFlag_ = false; }
  void Sti();
  // PUSHF / POPF as far as the program relies on them: the interrupt flag.
  bool PushFlags() const { return interruptFlag_; }
  void PopFlags(bool interruptFlag);

  // Places a routine at the next free offset of `segment` (or at an exact
  // address) so that vectors and far pointers can name it.
  FarPtr RegisterRoutine(std::uint16_t segment, Routine routine, std::string name);
  void RegisterRoutineAt(FarPtr address, Routine routine, std::string name);
  bool IsRoutine(FarPtr address) const;
  const std::string* RoutineName(FarPtr address) const;

  // CALL FAR: runs the routine at the address; an address with no routine
  // behind it is treated as a bare RETF.
  void CallFar(FarPtr address);
  // PUSHF + CALL FAR, the way a handler chains to the one it replaced: the
  // routine's IRET restores the flags pushed here.
  void CallAsInterrupt(FarPtr address);
  // INT n through the vector table.
  void SoftwareInterrupt(std::uint8_t vector);

  FarPtr Vector(std::uint8_t vector) const { return memory_.ReadFar(0, static_cast<std::uint16_t>(vector * 4)); }
  void SetVector(std::uint8_t vector, FarPtr address) {
    memory_.WriteFar(0, static_cast<std::uint16_t>(vector * 4), address);
  }

  // Takes every pending device interrupt that the flag and the controllers
  // allow. Called from every service and port access.
  void DeliveryPoint() {
    if (interruptFlag_ && !delivering_ && pics_.HasPending()) DeliverPending();
  }
  // The routines registered so far stay across Restart, which forgets every
  // later one and puts registers and flags back as at power-on.
  void RememberRoutines();
  void Restart();

  int interruptDepth() const { return depth_; }
  std::uint64_t deliveredCount() const { return delivered_; }

 private:
  void DeliverPending();
  static std::uint32_t Key(FarPtr p) { return (std::uint32_t{p.segment} << 16) | p.offset; }

  struct Entry {
    Routine routine;
    std::string name;
  };
  Memory& memory_;
  InterruptControllers& pics_;
  bool interruptFlag_ = true;
  bool delivering_ = false;
  int depth_ = 0;
  std::uint64_t delivered_ = 0;
  std::unordered_map<std::uint32_t, Entry> routines_;
  std::unordered_map<std::uint16_t, std::uint16_t> nextOffset_;
  std::unordered_map<std::uint32_t, Entry> powerOnRoutines_;
  std::unordered_map<std::uint16_t, std::uint16_t> powerOnNextOffset_;
};

}  // namespace platform
