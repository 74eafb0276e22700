/*
 * Forwards the program's free-function calls to the one running Machine, adding no state of its
 * own. Calls take one of two routes: M() reaches the machine directly, while ServiceEntry() first
 * runs the CPU's delivery point, so due interrupts are handled before the service starts. Port
 * access and the DOS, BIOS and DESQview services take the second route; CPU control, registers and
 * memory access take the first. A Machine must exist before any of these is called, which M()
 * asserts.
 */
#include "platform/pc.h"

#include <utility>

#include "platform/machine.h"

namespace pc {

void Cli() { platform::M().cpu.Cli(); }
void Sti() { platform::M().cpu.Sti(); }
bool PushFlags() { return platform::M().cpu.PushFlags(); }
void PopFlags(bool interruptFlag) { platform::M().cpu.PopFlags(interruptFlag); }
// Needs no ServiceEntry(): Machine::Idle moves the clock first and ends with its own delivery
// point, so interrupts that fall due in the wait are taken before it returns.
void Idle() { platform::M().Idle(); }
// A handler that is due runs before the port is read, so the value returned already reflects what
// it did to the device.
std::uint8_t In(std::uint16_t port) { return platform::ServiceEntry().ports.In(port); }
void Out(std::uint16_t port, std::uint8_t value) { platform::ServiceEntry().ports.Out(port, value); }
void CallFar(FarPtr routine) { platform::M().cpu.CallFar(routine); }
void CallAsInterrupt(FarPtr routine) { platform::M().cpu.CallAsInterrupt(routine); }
// The reference is to the CPU's own registers, so writing through it changes what a routine called
// next will find.
platform::Registers& Regs() { return platform::M().cpu.regs; }
FarPtr RegisterRoutine(std::uint16_t segment, platform::Routine routine, std::string name) {
  return platform::M().cpu.RegisterRoutine(segment, std::move(routine), std::move(name));
}

std::uint8_t Peek(std::uint16_t seg, std::uint16_t off) { return platform::M().memory.Read8(seg, off); }
void Poke(std::uint16_t seg, std::uint16_t off, std::uint8_t v) { platform::M().memory.Write8(seg, off, v); }
std::uint16_t PeekW(std::uint16_t seg, std::uint16_t off) { return platform::M().memory.Read16(seg, off); }
void PokeW(std::uint16_t seg, std::uint16_t off, std::uint16_t v) { platform::M().memory.Write16(seg, off, v); }
void PokeEach(std::uint16_t seg, const std::uint16_t* offsets, std::size_t count, std::uint8_t v) {
  platform::M().memory.WriteEach(seg, offsets, count, v);
}
void PeekPokeEach(std::uint16_t seg, const std::uint16_t* offsets, std::size_t count, std::uint8_t v) {
  platform::M().memory.ReadWriteEach(seg, offsets, count, v);
}
// The end is exclusive: 9FFF:0000 with length 16 stops exactly at A0000h and succeeds, while
// length 17 gives null. Pages are marked as written only here, so take a new pointer after
// Machine::RememberPowerOn or Restart; later writes through an old one would escape the next
// restore.
std::uint8_t* Span(std::uint16_t seg, std::uint16_t off, std::size_t length) {
  return platform::M().memory.Span(seg, off, length);
}

}  // namespace pc

namespace dos {

FarPtr GetVector(std::uint8_t n) { return platform::ServiceEntry().dos.GetVector(n); }
void SetVector(std::uint8_t n, FarPtr p) { platform::ServiceEntry().dos.SetVector(n, p); }
std::uint8_t SetDate(std::uint16_t cx, std::uint8_t dh, std::uint8_t dl) {
  return platform::ServiceEntry().dos.SetDate(cx, dh, dl);
}
DosResult Open(const char* asciiz, std::uint8_t mode) { return platform::ServiceEntry().dosFiles.Open(asciiz, mode); }
DosResult Close(std::uint16_t handle) { return platform::ServiceEntry().dosFiles.Close(handle); }
DosResult Read(std::uint16_t handle, std::uint16_t seg, std::uint16_t off, std::uint16_t count) {
  return platform::ServiceEntry().dosFiles.ReadToMemory(handle, seg, off, count);
}
DosResult Read(std::uint16_t handle, std::uint8_t* programData, std::uint16_t count) {
  return platform::ServiceEntry().dosFiles.ReadToHost(handle, programData, count);
}
DosResult Seek(std::uint16_t handle, std::uint8_t method, std::uint32_t offset) {
  return platform::ServiceEntry().dosFiles.Seek(handle, method, offset);
}
// Sizes are in paragraphs of 16 bytes, so 1000h asks for 64 KB.
DosResult Allocate(std::uint16_t paragraphs) { return platform::ServiceEntry().dosMemory.Allocate(paragraphs); }
DosResult Free(std::uint16_t segment) { return platform::ServiceEntry().dosMemory.Free(segment); }
DosResult Resize(std::uint16_t segment, std::uint16_t paragraphs) {
  return platform::ServiceEntry().dosMemory.Resize(segment, paragraphs);
}
// Declared noreturn in pc.h, so the process's Terminate must never come back here.
void Terminate(std::uint8_t code) { platform::ServiceEntry().dos.Terminate(code); }

}  // namespace dos

namespace bios {

void SetMode(std::uint8_t al) { platform::ServiceEntry().video.SetMode(al); }
void SetCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
  platform::ServiceEntry().video.SetCursor(page, row, column);
}
void ScrollUp(std::uint8_t lines, std::uint8_t attr, std::uint16_t cx, std::uint16_t dx) {
  platform::ServiceEntry().video.ScrollUp(lines, attr, cx, dx);
}
void WriteCharAttr(std::uint8_t ch, std::uint8_t page, std::uint8_t attr, std::uint16_t count) {
  platform::ServiceEntry().video.WriteCharAttr(ch, page, attr, count);
}

}  // namespace bios

namespace dv {

void Call(std::uint16_t ax) { platform::ServiceEntry().desqview.Call(ax); }

}  // namespace dv
