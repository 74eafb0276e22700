/*
 * Gives the program the multiplex interrupt, the BIOS keyboard services and a delay that only runs
 * the CPU's delivery point.
 */
#include "platform/pc_devices.h"

#include "platform/keyboard.h"
#include "platform/machine.h"

namespace mux {

MuxRegs Int2F(MuxRegs in) {
  auto& m = platform::ServiceEntry();
  platform::Registers& r = m.cpu.regs;
  // Loaded after ServiceEntry, since a handler run there could change the shared registers.
  r.ax = in.ax;
  r.bx = in.bx;
  r.cx = in.cx;
  r.dx = in.dx;
  m.cpu.SoftwareInterrupt(0x2F);
  return {r.ax, r.bx, r.cx, r.dx};
}

}  // namespace mux

namespace bios {

std::uint16_t ReadKey() { return platform::BiosReadKey(platform::ServiceEntry()); }
std::optional<std::uint16_t> PeekKey() { return platform::BiosPeekKey(platform::ServiceEntry()); }

}  // namespace bios

namespace pc {

void IoDelay() { platform::ServiceEntry(); }

}  // namespace pc
