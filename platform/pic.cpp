#include "platform/pic.h"

#include <bit>

#include "platform/ports.h"

namespace platform {

void Pic8259::Reset(std::uint8_t vectorBase, std::uint8_t mask) {
  *this = Pic8259{};
  vectorBase_ = vectorBase;
  imr_ = mask;
}

// Line 0 has the highest priority: only the lines below the lowest one in
// service may interrupt it, and the lowest of those that ask goes first.
std::optional<int> Pic8259::PendingLine() const {
  const unsigned inService = isr_;
  const unsigned belowService = inService == 0 ? 0xFFu : (inService & (0u - inService)) - 1;
  const unsigned asking = irr_ & ~imr_ & belowService & 0xFFu;
  if (asking == 0) return std::nullopt;
  return std::countr_zero(asking);
}

void Pic8259::Acknowledge(int line) {
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << line);
  irr_ &= static_cast<std::uint8_t>(~bit);
  isr_ |= bit;
}

void Pic8259::WriteCommand(std::uint8_t value) {
  if (value & 0x10) {  // ICW1: start of initialisation
    initStep_ = 2;
    expectIcw4_ = value & 0x01;
    imr_ = 0;
    isr_ = 0;
    irr_ = 0;
    return;
  }
  if ((value & 0x18) == 0x08) {  // OCW3
    if (value & 0x02) readIsr_ = value & 0x01;
    return;
  }
  // OCW2
  const std::uint8_t op = value & 0xE0;
  if (op == 0x20) {  // non-specific EOI: the highest-priority line in service
    for (int line = 0; line < 8; ++line) {
      if (isr_ & (1u << line)) {
        isr_ &= static_cast<std::uint8_t>(~(1u << line));
        break;
      }
    }
    ++eoiCount_;
  } else if (op == 0x60) {  // specific EOI
    isr_ &= static_cast<std::uint8_t>(~(1u << (value & 7)));
    ++eoiCount_;
  }
}

void Pic8259::WriteData(std::uint8_t value) {
  switch (initStep_) {
    case 2:
      vectorBase_ = value & 0xF8;
      initStep_ = 3;
      return;
    case 3:
      initStep_ = expectIcw4_ ? 4 : 0;
      return;
    case 4:
      initStep_ = 0;
      return;
    default:
      imr_ = value;
  }
}

InterruptControllers::InterruptControllers() {
  // As the BIOS leaves them: timer, keyboard and cascade open on the master;
  // IRQ 9 (the AT's IRQ 2 line) and the coprocessor open on the slave.
  master_.Reset(0x08, 0xB8);
  slave_.Reset(0x70, 0xDD);
}

void InterruptControllers::AttachPorts(Ports& ports) {
  ports.Map(0x20, [this] { return master_.ReadCommand(); }, [this](std::uint8_t v) { master_.WriteCommand(v); });
  ports.Map(0x21, [this] { return master_.ReadData(); }, [this](std::uint8_t v) { master_.WriteData(v); });
  ports.Map(0xA0, [this] { return slave_.ReadCommand(); }, [this](std::uint8_t v) { slave_.WriteCommand(v); });
  ports.Map(0xA1, [this] { return slave_.ReadData(); }, [this](std::uint8_t v) { slave_.WriteData(v); });
}

void InterruptControllers::RaiseIrq(int irq) {
  // On the AT bus the line called IRQ 2 arrives at the slave as IRQ 9.
  if (irq == 2) irq = 9;
  if (irq < 8) {
    master_.Request(irq);
  } else {
    slave_.Request(irq - 8);
  }
}

void InterruptControllers::UpdateCascade() {
  if (slave_.PendingLine()) {
    master_.Request(2);
  } else {
    master_.Withdraw(2);
  }
}

bool InterruptControllers::ScanPending() const {
  const_cast<InterruptControllers*>(this)->UpdateCascade();
  return master_.PendingLine().has_value();
}

std::optional<std::uint8_t> InterruptControllers::AcknowledgeNext() {
  UpdateCascade();
  const auto line = master_.PendingLine();
  if (!line) return std::nullopt;
  master_.Acknowledge(*line);
  if (*line == 2) {
    const auto slaveLine = slave_.PendingLine();
    if (!slaveLine) return static_cast<std::uint8_t>(master_.vectorBase() + 7);  // spurious
    slave_.Acknowledge(*slaveLine);
    return static_cast<std::uint8_t>(slave_.vectorBase() + *slaveLine);
  }
  return static_cast<std::uint8_t>(master_.vectorBase() + *line);
}

}  // namespace platform
