/*
 * Installation fills a table in memory, saves the present multiplex vector and then points that
 * vector at a routine registered with the CPU. When the interrupt runs, Multiplex copies AX to DX
 * out of the CPU, Handle picks the answering function by AX, and the answer is copied back. A
 * refused call leaves the registers untouched and goes down the chain through the saved vector.
 * Only answered calls are counted.
 */
#include "platform/card_driver.h"

#include <string>

namespace platform {

namespace {
// The driver's table keeps the PCM control value it left the card with at
// load time; every other register it mirrors starts at zero.
constexpr std::uint16_t TABLE_PCM_CONTROL = 0x12;
constexpr std::uint8_t LOADED_PCM_CONTROL = 0x09;
}  // namespace

CardDriver::CardDriver(Machine& machine, const ProAudioSpectrumConfig& config) : machine_(machine), config_(config) {}

void CardDriver::Install() {
  for (std::uint16_t i = 0; i < TABLE_SIZE; ++i) {
    machine_.memory.Write8(SEGMENT, static_cast<std::uint16_t>(TABLE_OFFSET + i), 0);
  }
  machine_.memory.Write8(SEGMENT, TABLE_OFFSET + TABLE_PCM_CONTROL, LOADED_PCM_CONTROL);
  // Must be read before SetVector below; afterwards the vector names this driver, and an
  // unanswered call would chain to itself.
  previous_ = machine_.cpu.Vector(MULTIPLEX_VECTOR);
  const FarPtr handler = machine_.cpu.RegisterRoutine(SEGMENT, [this] { Multiplex(); }, "card driver INT 2Fh");
  machine_.cpu.SetVector(MULTIPLEX_VECTOR, handler);
}

CardDriver::Regs CardDriver::Check(Regs in) const {
  if (in.bx != CHECK_BX) return in;  // not the check's signature: not answered
  Regs out = in;
  out.cx = VERSION;
  out.dx = REVISION;
  // With these constants BX is 4D56h ^ 0301h ^ 0004h = 4E53h, so XORing BX, CX and DX gives 4D56h
  // back.
  out.bx = SIGNATURE ^ VERSION ^ REVISION;
  return out;
}

CardDriver::Regs CardDriver::Table(Regs in) const {
  Regs out = in;
  out.ax = SIGNATURE;
  out.bx = TABLE_OFFSET;
  out.dx = SEGMENT;
  return out;
}

CardDriver::Regs CardDriver::Configuration(Regs in) const {
  Regs out = in;
  out.bx = static_cast<std::uint16_t>(config_.dma & 0xFF);
  out.cx = static_cast<std::uint16_t>(config_.irq & 0xFF);
  return out;
}

bool CardDriver::Handle(Regs& regs) {
  switch (regs.ax) {
    case CHECK:
      // Check would hand the registers back unchanged here, so BX is tested first to let the call
      // chain on uncounted.
      if (regs.bx != CHECK_BX) return false;
      regs = Check(regs);
      break;
    case TABLE:
      regs = Table(regs);
      break;
    case CONFIGURATION:
      regs = Configuration(regs);
      break;
    default:
      return false;
  }
  ++calls_;
  return true;
}

void CardDriver::Multiplex() {
  Registers& r = machine_.cpu.regs;
  Regs regs{r.ax, r.bx, r.cx, r.dx};
  if (!Handle(regs)) {
    machine_.cpu.CallAsInterrupt(previous_);
    return;
  }
  r.ax = regs.ax;
  r.bx = regs.bx;
  r.cx = regs.cx;
  r.dx = regs.dx;
}

void CardDriver::Report(ReportLines& lines) const {
  lines.emplace_back("card_driver_calls", std::to_string(calls_));
}

CardDriver* InstallCardDriver(Machine& machine, const ProAudioSpectrumConfig& config) {
  if (!config.driverPresent) return nullptr;
  auto& driver = machine.AddDevice<CardDriver>(machine, config);
  driver.Install();
  return &driver;
}

}  // namespace platform
