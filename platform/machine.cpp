#include "platform/machine.h"

#include <algorithm>
#include <cassert>

namespace platform {

namespace {
std::uint16_t FirstMcbFor(unsigned freeKb) {
  freeKb = std::clamp(freeKb, Machine::MIN_FREE_KB, Machine::MAX_FREE_KB);
  // The free arena ends at 640 KB; one paragraph of it is its control block.
  return static_cast<std::uint16_t>(DosMemory::TOP - freeKb * 64 - 1);
}
}  // namespace

Machine::Machine(const MachineConfig& cfg)
    : config(cfg),
      cpu(memory, pics),
      dosMemory(memory, FirstMcbFor(cfg.freeMemoryKb)),
      dosFiles(memory),
      dos(memory, cpu, dosMemory, cfg.desqview),
      video(memory, host),
      desqview(cfg.desqview, [this] { Idle(); }) {
  assert(!running_);
  running_ = this;
  pics.AttachPorts(ports);
  InstallBiosVectors();
  video.PowerOn();
}

Machine::~Machine() {
  devices_.clear();
  running_ = nullptr;
}

void Machine::InstallBiosVectors() {
  // Every vector starts at an IRET; the hardware interrupt vectors at the
  // BIOS's handlers for unexpected interrupts, which end them at the
  // controllers so that a stray request cannot block its line.
  const FarPtr iret{0xFF53, BIOS_SEGMENT};
  cpu.RegisterRoutineAt(iret, [] {}, "BIOS IRET");
  for (int v = 0; v < 256; ++v) cpu.SetVector(static_cast<std::uint8_t>(v), iret);
  const FarPtr masterEoi = cpu.RegisterRoutine(BIOS_SEGMENT, [this] { ports.Out(0x20, 0x20); }, "BIOS IRQ 0-7");
  const FarPtr slaveEoi = cpu.RegisterRoutine(
      BIOS_SEGMENT,
      [this] {
        ports.Out(0xA0, 0x20);
        ports.Out(0x20, 0x20);
      },
      "BIOS IRQ 8-15");
  for (int v = 0x08; v <= 0x0F; ++v) cpu.SetVector(static_cast<std::uint8_t>(v), masterEoi);
  for (int v = 0x70; v <= 0x77; ++v) cpu.SetVector(static_cast<std::uint8_t>(v), slaveEoi);
  // IRQ 9 is the AT's IRQ 2 line: the BIOS ends it at the slave and hands it
  // on to the vector of IRQ 2, whose handler ends it at the master.
  const FarPtr redirect = cpu.RegisterRoutine(
      BIOS_SEGMENT,
      [this] {
        ports.Out(0xA0, 0x20);
        cpu.SoftwareInterrupt(0x0A);
      },
      "BIOS IRQ 9 redirect");
  cpu.SetVector(0x71, redirect);
}

void Machine::RememberPowerOn() {
  memory.Remember();
  cpu.RememberRoutines();
  for (const auto& device : devices_) device->RememberPowerOn();
}

void Machine::Restart() {
  memory.Restore();
  cpu.Restart();
  pics = InterruptControllers();
  clock.Restart();
  dosMemory.Restart();
  dosFiles.CloseAll();
  dos.Restart();
  desqview.Restart();
  for (const auto& device : devices_) device->Restart();
}

void Machine::Idle() {
  const Tick next = clock.NextEvent();
  const Tick reached = host ? host->Idle(clock.now(), next) : next;
  if (reached != NEVER) clock.AdvanceTo(std::min(reached, next));
  cpu.DeliveryPoint();
}

}  // namespace platform
