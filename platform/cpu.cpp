#include "platform/cpu.h"

namespace platform {

void Cpu::Sti() {
  interruptFlag_ = true;
  DeliveryPoint();
}

void Cpu::PopFlags(bool interruptFlag) {
  interruptFlag_ = interruptFlag;
  DeliveryPoint();
}

FarPtr Cpu::RegisterRoutine(std::uint16_t segment, Routine routine, std::string name) {
  std::uint16_t& next = nextOffset_[segment];
  // Routines sit 16 bytes apart, like small aligned procedures.
  FarPtr address{static_cast<std::uint16_t>(next + 0x10), segment};
  while (IsRoutine(address)) address.offset = static_cast<std::uint16_t>(address.offset + 0x10);
  next = address.offset;
  RegisterRoutineAt(address, std::move(routine), std::move(name));
  return address;
}

void Cpu::RegisterRoutineAt(FarPtr address, Routine routine, std::string name) {
  routines_[Key(address)] = Entry{std::move(routine), std::move(name)};
}

bool Cpu::IsRoutine(FarPtr address) const { return routines_.count(Key(address)) != 0; }

const std::string* Cpu::RoutineName(FarPtr address) const {
  const auto it = routines_.find(Key(address));
  return it == routines_.end() ? nullptr : &it->second.name;
}

void Cpu::CallFar(FarPtr address) {
  const auto it = routines_.find(Key(address));
  if (it == routines_.end()) return;
  // Copy: the routine may register others and rehash the table.
  const Routine routine = it->second.routine;
  routine();
}

void Cpu::CallAsInterrupt(FarPtr address) {
  const bool flags = PushFlags();
  CallFar(address);
  interruptFlag_ = flags;  // IRET
}

void Cpu::SoftwareInterrupt(std::uint8_t vector) {
  const bool flags = PushFlags();
  interruptFlag_ = false;
  CallFar(Vector(vector));
  interruptFlag_ = flags;  // IRET
  DeliveryPoint();
}

void Cpu::DeliverPending() {
  // Guard only against re-entering this loop from the check itself; a
  // handler that enables interrupts gets nested delivery through its own
  // calls, because the flag is clear here only while the vector is fetched.
  while (interruptFlag_ && pics_.HasPending()) {
    delivering_ = true;
    const auto vector = pics_.AcknowledgeNext();
    delivering_ = false;
    if (!vector) break;
    ++delivered_;
    ++depth_;
    interruptFlag_ = false;
    CallFar(Vector(*vector));
    interruptFlag_ = true;  // IRET: the flag was set when the interrupt was taken
    --depth_;
  }
}

void Cpu::RememberRoutines() {
  powerOnRoutines_ = routines_;
  powerOnNextOffset_ = nextOffset_;
}

void Cpu::Restart() {
  regs = {};
  interruptFlag_ = true;
  delivering_ = false;
  depth_ = 0;
  delivered_ = 0;
  routines_ = powerOnRoutines_;
  nextOffset_ = powerOnNextOffset_;
}

}  // namespace platform
