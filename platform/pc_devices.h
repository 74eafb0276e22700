// Program-side calls for the devices that plug into the machine: the DOS
// multiplex interrupt (where the card's resident driver answers), the BIOS
// keyboard services and the short I/O delay. Like those of pc.h, each call is
// a point where a pending device interrupt can be taken.
#pragma once
#include <cstdint>
#include <optional>

namespace mux {

struct MuxRegs {
  std::uint16_t ax, bx, cx, dx;
};

// INT 2Fh with AX, BX, CX and DX loaded; their values afterwards. When no
// handler takes the call they come back unchanged.
MuxRegs Int2F(MuxRegs in);

}  // namespace mux

namespace bios {

// INT 16h, AH=00h: AH = scan code, AL = ASCII; waits while the buffer is empty.
std::uint16_t ReadKey();
// INT 16h, AH=01h: the next key, left in the buffer; none when it is empty.
std::optional<std::uint16_t> PeekKey();

}  // namespace bios

namespace pc {

// A few jumps to let the bus settle between port accesses; it takes no
// virtual time worth counting.
void IoDelay();

}  // namespace pc
