// The calls through which the program reaches the simulated PC, named after
// what a real-mode program would do: an instruction (CLI, STI, IN, OUT), a
// BIOS or DOS service, a DESQview call. Each of them is a point where a
// pending device interrupt can be taken.
#pragma once
#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace pc {

using platform::FarPtr;

inline void Cli() { platform::M().cpu.Cli(); }
inline void Sti() { platform::M().cpu.Sti(); }
inline bool PushFlags() { return platform::M().cpu.PushFlags(); }
inline void PopFlags(bool interruptFlag) { platform::M().cpu.PopFlags(interruptFlag); }
// One pass of a busy wait: the CPU spends the time until something happens.
inline void Idle() { platform::M().Idle(); }
inline std::uint8_t In(std::uint16_t port) {
  auto& m = platform::M();
  m.cpu.DeliveryPoint();
  return m.ports.In(port);
}
inline void Out(std::uint16_t port, std::uint8_t value) {
  auto& m = platform::M();
  m.cpu.DeliveryPoint();
  m.ports.Out(port, value);
}
inline void CallFar(FarPtr routine) { platform::M().cpu.CallFar(routine); }
inline void CallAsInterrupt(FarPtr routine) { platform::M().cpu.CallAsInterrupt(routine); }
inline platform::Registers& Regs() { return platform::M().cpu.regs; }
inline FarPtr RegisterRoutine(std::uint16_t segment, platform::Cpu::Routine routine, std::string name) {
  return platform::M().cpu.RegisterRoutine(segment, std::move(routine), std::move(name));
}

// Memory accessors (segment:offset). Video memory goes through the VGA.
inline std::uint8_t Peek(std::uint16_t seg, std::uint16_t off) { return platform::M().memory.Read8(seg, off); }
inline void Poke(std::uint16_t seg, std::uint16_t off, std::uint8_t v) { platform::M().memory.Write8(seg, off, v); }
inline std::uint16_t PeekW(std::uint16_t seg, std::uint16_t off) { return platform::M().memory.Read16(seg, off); }
inline void PokeW(std::uint16_t seg, std::uint16_t off, std::uint16_t v) { platform::M().memory.Write16(seg, off, v); }
inline std::uint8_t* Span(std::uint16_t seg, std::uint16_t off, std::size_t length) {
  return platform::M().memory.Span(seg, off, length);
}

}  // namespace pc

namespace dos {

using platform::DosResult;
using platform::FarPtr;

inline platform::Machine& Kernel() {
  auto& m = platform::M();
  m.cpu.DeliveryPoint();
  return m;
}
// 35h / 25h
inline FarPtr GetVector(std::uint8_t n) { return Kernel().dos.GetVector(n); }
inline void SetVector(std::uint8_t n, FarPtr p) { Kernel().dos.SetVector(n, p); }
// 2Bh: returns AL
inline std::uint8_t SetDate(std::uint16_t cx, std::uint8_t dh, std::uint8_t dl) { return Kernel().dos.SetDate(cx, dh, dl); }
// 3Dh: AX = handle, or the error with carry
inline DosResult Open(const char* asciiz, std::uint8_t mode) { return Kernel().dosFiles.Open(asciiz, mode); }
// 3Eh
inline DosResult Close(std::uint16_t handle) { return Kernel().dosFiles.Close(handle); }
// 3Fh into a DOS block (simulated memory) or into the program's own data
inline DosResult Read(std::uint16_t handle, std::uint16_t seg, std::uint16_t off, std::uint16_t count) {
  return Kernel().dosFiles.ReadToMemory(handle, seg, off, count);
}
inline DosResult Read(std::uint16_t handle, std::uint8_t* programData, std::uint16_t count) {
  return Kernel().dosFiles.ReadToHost(handle, programData, count);
}
// 42h: CX:DX = offset; the new position comes back in DX:AX (DX in bx here)
inline DosResult Seek(std::uint16_t handle, std::uint8_t method, std::uint32_t offset) {
  return Kernel().dosFiles.Seek(handle, method, offset);
}
// 48h / 49h / 4Ah
inline DosResult Allocate(std::uint16_t paragraphs) { return Kernel().dosMemory.Allocate(paragraphs); }
inline DosResult Free(std::uint16_t segment) { return Kernel().dosMemory.Free(segment); }
inline DosResult Resize(std::uint16_t segment, std::uint16_t paragraphs) {
  return Kernel().dosMemory.Resize(segment, paragraphs);
}
// 4Ch
[[noreturn]] inline void Terminate(std::uint8_t code) { Kernel().dos.Terminate(code); }

}  // namespace dos

namespace bios {

inline platform::VideoBios& Video() {
  auto& m = platform::M();
  m.cpu.DeliveryPoint();
  return m.video;
}
// INT 10h
inline void SetMode(std::uint8_t al) { Video().SetMode(al); }
inline void SetCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column) { Video().SetCursor(page, row, column); }
inline void ScrollUp(std::uint8_t lines, std::uint8_t attr, std::uint16_t cx, std::uint16_t dx) {
  Video().ScrollUp(lines, attr, cx, dx);
}
inline void WriteCharAttr(std::uint8_t ch, std::uint8_t page, std::uint8_t attr, std::uint16_t count) {
  Video().WriteCharAttr(ch, page, attr, count);
}

}  // namespace bios

namespace dv {

// INT 15h
inline void Call(std::uint16_t ax) {
  auto& m = platform::M();
  m.cpu.DeliveryPoint();
  m.desqview.Call(ax);
}

}  // namespace dv
