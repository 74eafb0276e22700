// The card's resident driver as DOS would have it loaded: a handler on the
// multiplex interrupt (2Fh) for functions BC00h (installation check),
// BC02h (its table of card register values) and BC04h (DMA channel and IRQ),
// and that table in conventional memory below the DOS arena. Every other
// multiplex call goes on to the handler that was there before.
#pragma once
#include <cstdint>

#include "platform/machine.h"
#include "platform/pro_audio_spectrum.h"

namespace platform {

class CardDriver : public Device {
 public:
  static constexpr std::uint16_t MULTIPLEX_VECTOR = 0x2F;
  static constexpr std::uint16_t CHECK = 0xBC00;
  static constexpr std::uint16_t TABLE = 0xBC02;
  static constexpr std::uint16_t CONFIGURATION = 0xBC04;
  static constexpr std::uint16_t CHECK_BX = 0x3F3F;
  static constexpr std::uint16_t SIGNATURE = 0x4D56;  // "MV"
  // The check answers with the driver's version in CX and its revision in DX;
  // BX makes the three together give the signature.
  static constexpr std::uint16_t VERSION = 0x0301;
  static constexpr std::uint16_t REVISION = 0x0004;
  // Resident segment: below the lowest start of the DOS arena (027Fh with
  // 630 KB free), in the area the DOS kernel would occupy.
  static constexpr std::uint16_t SEGMENT = 0x0200;
  static constexpr std::uint16_t TABLE_OFFSET = 0x0100;
  static constexpr std::uint16_t TABLE_SIZE = 0x40;

  struct Regs {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    friend bool operator==(const Regs&, const Regs&) = default;
  };

  CardDriver(Machine& machine, const ProAudioSpectrumConfig& config);
  // Writes the table and hooks the multiplex vector.
  void Install();

  // The three functions, from the registers passed in to those returned.
  Regs Check(Regs in) const;
  Regs Table(Regs in) const;
  Regs Configuration(Regs in) const;
  // One multiplex call: true when it was the driver's, with `regs` answered.
  bool Handle(Regs& regs);

  FarPtr table() const { return {TABLE_OFFSET, SEGMENT}; }
  std::uint64_t calls() const { return calls_; }
  void Restart() override { calls_ = 0; }
  void Report(ReportLines& lines) const override;

 private:
  void Multiplex();

  Machine& machine_;
  ProAudioSpectrumConfig config_;
  FarPtr previous_;
  std::uint64_t calls_ = 0;
};

// Loads the driver when the configuration has it; null otherwise.
CardDriver* InstallCardDriver(Machine& machine, const ProAudioSpectrumConfig& config);

}  // namespace platform
