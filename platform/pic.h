// Two cascaded 8259-compatible programmable interrupt controllers, as in an AT:
// IRQ 0-7 on the master (ports 20h/21h, vectors 08h-0Fh), IRQ 8-15 on the
// slave (ports A0h/A1h, vectors 70h-77h), the slave cascaded into master IRQ 2.
#pragma once
#include <cstdint>
#include <optional>

namespace platform {

class Ports;

class Pic8259 {
 public:
  void Reset(std::uint8_t vectorBase, std::uint8_t mask);
  void Request(int line) { irr_ |= static_cast<std::uint8_t>(1u << line); }
  void Withdraw(int line) { irr_ &= static_cast<std::uint8_t>(~(1u << line)); }
  // The line that would be served next, if any: unmasked, requested, and of
  // higher priority than every line in service.
  std::optional<int> PendingLine() const;
  void Acknowledge(int line);
  void WriteCommand(std::uint8_t value);
  std::uint8_t ReadCommand() const { return readIsr_ ? isr_ : irr_; }
  void WriteData(std::uint8_t value);
  std::uint8_t ReadData() const { return imr_; }
  std::uint8_t vectorBase() const { return vectorBase_; }
  std::uint8_t isr() const { return isr_; }
  std::uint8_t irr() const { return irr_; }
  std::uint8_t imr() const { return imr_; }
  // Some line is requested and not masked.
  bool Asked() const { return (irr_ & ~imr_) != 0; }
  int eoiCount() const { return eoiCount_; }

 private:
  std::uint8_t irr_ = 0, isr_ = 0, imr_ = 0xFF, vectorBase_ = 0;
  bool readIsr_ = false;
  int initStep_ = 0;  // ICW2..ICW4 expected after ICW1
  bool expectIcw4_ = false;
  int eoiCount_ = 0;
};

class InterruptControllers {
 public:
  InterruptControllers();
  void AttachPorts(Ports& ports);
  // A device raises its IRQ line (edge: latched until acknowledged).
  void RaiseIrq(int irq);
  // Nearly always nothing is asked: then the answer needs no priority scan
  // and leaves no cascade request behind to withdraw.
  bool HasPending() const { return (master_.Asked() || slave_.Asked() || (master_.irr() & CASCADE_BIT)) && ScanPending(); }
  // Takes the highest-priority pending request into service; its vector.
  std::optional<std::uint8_t> AcknowledgeNext();
  Pic8259& master() { return master_; }
  Pic8259& slave() { return slave_; }

 private:
  static constexpr std::uint8_t CASCADE_BIT = 1u << 2;
  bool ScanPending() const;
  void UpdateCascade();
  Pic8259 master_, slave_;
};

}  // namespace platform
