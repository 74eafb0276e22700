// The calls through which the program reaches the simulated PC, named after
// what a real-mode program would do: an instruction (CLI, STI, IN, OUT), a
// BIOS or DOS service, a DESQview call. Each of them is a point where a
// pending device interrupt can be taken.
//
// This header, pc_devices.h and pc_video.h are all the program sees of the
// machine: they name the calls and the few types that cross them (types.h,
// dos.h); the machine behind them stays out of the program's view.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos.h"
#include "platform/types.h"

namespace pc {

using platform::FarPtr;

void Cli();
void Sti();
bool PushFlags();
void PopFlags(bool interruptFlag);
// One pass of a busy wait: the CPU spends the time until something happens.
void Idle();
std::uint8_t In(std::uint16_t port);
void Out(std::uint16_t port, std::uint8_t value);
void CallFar(FarPtr routine);
void CallAsInterrupt(FarPtr routine);
platform::Registers& Regs();
FarPtr RegisterRoutine(std::uint16_t segment, platform::Routine routine, std::string name);

// Memory accessors (segment:offset). Video memory goes through the VGA.
std::uint8_t Peek(std::uint16_t seg, std::uint16_t off);
void Poke(std::uint16_t seg, std::uint16_t off, std::uint8_t v);
std::uint16_t PeekW(std::uint16_t seg, std::uint16_t off);
void PokeW(std::uint16_t seg, std::uint16_t off, std::uint16_t v);
// The same access at each listed offset of one segment, in list order: a
// write of `v`, or a read and then that write (a string of MOVs, or of the
// read-modify-write instructions that draw through the VGA's latches).
void PokeEach(std::uint16_t seg, const std::uint16_t* offsets, std::size_t count, std::uint8_t v);
void PeekPokeEach(std::uint16_t seg, const std::uint16_t* offsets, std::size_t count, std::uint8_t v);
// Ordinary RAM for bulk work, taken once per block; null where the range
// leaves the address space or touches video memory.
std::uint8_t* Span(std::uint16_t seg, std::uint16_t off, std::size_t length);

}  // namespace pc

namespace dos {

using platform::DosResult;
using platform::FarPtr;

// 35h / 25h
FarPtr GetVector(std::uint8_t n);
void SetVector(std::uint8_t n, FarPtr p);
// 2Bh: returns AL
std::uint8_t SetDate(std::uint16_t cx, std::uint8_t dh, std::uint8_t dl);
// 3Dh: AX = handle, or the error with carry
DosResult Open(const char* asciiz, std::uint8_t mode);
// 3Eh
DosResult Close(std::uint16_t handle);
// 3Fh into a DOS block (simulated memory) or into the program's own data
DosResult Read(std::uint16_t handle, std::uint16_t seg, std::uint16_t off, std::uint16_t count);
DosResult Read(std::uint16_t handle, std::uint8_t* programData, std::uint16_t count);
// 42h: CX:DX = offset; the new position comes back in DX:AX (DX in bx here)
DosResult Seek(std::uint16_t handle, std::uint8_t method, std::uint32_t offset);
// 48h / 49h / 4Ah
DosResult Allocate(std::uint16_t paragraphs);
DosResult Free(std::uint16_t segment);
DosResult Resize(std::uint16_t segment, std::uint16_t paragraphs);
// 4Ch
[[noreturn]] void Terminate(std::uint8_t code);

}  // namespace dos

namespace bios {

// INT 10h
void SetMode(std::uint8_t al);
void SetCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column);
void ScrollUp(std::uint8_t lines, std::uint8_t attr, std::uint16_t cx, std::uint16_t dx);
void WriteCharAttr(std::uint8_t ch, std::uint8_t page, std::uint8_t attr, std::uint16_t count);

}  // namespace bios

namespace dv {

// INT 15h
void Call(std::uint16_t ax);

}  // namespace dv
