/*
 * Finds the card and keeps a shadow table, a memory copy of card registers. DetectCard first
 * points CardDetection.ShadowRegisters at a table, then tries base ports until one passes the
 * register test and matches ModelTable. The port XOR value and feature bits it stores then steer
 * CardPort and the playback code. The shadow accessors use the stored pointer, so
 * LocateShadowRegisters has to run before them.
 */
#include "card/detect.h"

#include "app/image_layout.h"
#include "app/program.h"
#include "card/registers.h"
#include "platform/pc.h"
#include "platform/pc_devices.h"

CardDetectionRecord CardDetection = CARD_DETECTION_START;

// The mask selects bits 0, 6, 9 and 10. Version 0 yields only FEATURE_ALWAYS and matches entry 0;
// other versions have 0400h set and also need FEATURE_EF8B_BIT2 to match an entry.
const ModelEntry ModelTable[4] = {
    {0x0000, MODEL_FEATURES},
    {0x0600, MODEL_FEATURES},
    {0x0641, MODEL_FEATURES},
    {0x0640, MODEL_FEATURES},
};

namespace {
constexpr std::uint16_t DRIVER_CHECK = 0xBC00;
constexpr std::uint16_t DRIVER_TABLE = 0xBC02;
constexpr std::uint16_t DRIVER_CONFIG = 0xBC04;
constexpr std::uint16_t DRIVER_SIGNATURE = 0x4D56;  // "MV"
constexpr std::uint16_t CANDIDATE_BASES[4] = {0x388, 0x384, 0x38C, 0x288};
// The built-in shadow table lies in the data segment, behind the render buffers.
constexpr std::uint16_t BUILT_IN_SHADOW_OFFSET = 4 * BlockSize;

// Registers that come back unchanged XOR to 3F3Fh, not to the signature, so an unanswered call
// counts as no driver.
bool DriverPresent() {
  const mux::MuxRegs r = mux::Int2F({DRIVER_CHECK, 0x3F3F, 0, 0});
  return (r.bx ^ r.cx ^ r.dx) == DRIVER_SIGNATURE;
}

// The short jumps that let the bus settle before a register is read back;
// the simulated bus is settled at once.
void IoDelay() {}
}  // namespace

std::uint8_t Shadow(std::uint8_t offset) {
  return pc::Peek(CardDetection.ShadowRegisters.segment,
                  static_cast<std::uint16_t>(CardDetection.ShadowRegisters.offset + offset));
}
void SetShadow(std::uint8_t offset, std::uint8_t value) {
  pc::Poke(CardDetection.ShadowRegisters.segment,
           static_cast<std::uint16_t>(CardDetection.ShadowRegisters.offset + offset), value);
}
std::uint16_t ShadowWord(std::uint8_t offset) {
  return pc::PeekW(CardDetection.ShadowRegisters.segment,
                   static_cast<std::uint16_t>(CardDetection.ShadowRegisters.offset + offset));
}
void SetShadowWord(std::uint8_t offset, std::uint16_t value) {
  pc::PokeW(CardDetection.ShadowRegisters.segment,
            static_cast<std::uint16_t>(CardDetection.ShadowRegisters.offset + offset), value);
}

void WriteMirrored(std::uint16_t defaultPort, std::uint8_t offset, std::uint8_t value) {
  pc::Out(CardPort(defaultPort), value);
  SetShadow(offset, value);
}

platform::FarPtr LocateShadowRegisters() {
  if (CardDetection.ShadowRegisters.segment != 0) return CardDetection.ShadowRegisters;
  // SetShadow writes through this pointer, so it must be set before the table is filled.
  CardDetection.ShadowRegisters = {BUILT_IN_SHADOW_OFFSET, pc::Regs().ds};
  for (std::uint8_t i = 0; i < SHADOW_TABLE_SIZE; ++i) SetShadow(i, 0);
  SetShadow(SHADOW_BUILT_IN_MARK, 0x31);
  SetShadow(SHADOW_PCM_CONTROL, 0x09);
  if (DriverPresent()) {
    const mux::MuxRegs r = mux::Int2F({DRIVER_TABLE, 0, 0, 0});
    // The driver's table is taken as it stands; the start values above are not copied into it.
    if (r.ax == DRIVER_SIGNATURE) CardDetection.ShadowRegisters = {r.bx, r.dx};
  }
  return CardDetection.ShadowRegisters;
}

// With EF8B reading 0Ch and bit 2 of FF8B clear, the model bits are 0641h, entry 2; with that bit
// set they are 0640h, entry 3.
std::uint16_t ReadCardFeatures(std::uint8_t version, std::uint16_t x) {
  const auto readPort = [x](std::uint16_t port) { return pc::In(static_cast<std::uint16_t>(port ^ x)); };
  std::uint16_t f = FEATURE_ALWAYS | FEATURE_VERSIONED | FEATURE_SAMPLE_SIZE_REGISTER;
  pc::Out(static_cast<std::uint16_t>(PORT_VERSION_ECHO ^ x), version);
  IoDelay();
  if (!(readPort(PORT_VERSION_ECHO) & 0x01)) f |= FEATURE_VERSION_ECHO_CLEAR;
  const std::uint8_t a = readPort(PORT_PROBE_FF8B);
  if (!(a & 0x01)) f |= FEATURE_FF8B_BIT0_CLEAR;
  if (a & 0x04) f |= FEATURE_FF8B_BIT2;
  // The nibble ends at bit 14 and nothing sets bit 15, so no result can equal NO_CARD_FEATURES.
  f |= static_cast<std::uint16_t>((readPort(PORT_PROBE_FF88) & 0x0F) << FEATURE_FF88_SHIFT);
  const std::uint8_t e = readPort(PORT_PROBE_EF8B);
  if (e & 0x08) f |= FEATURE_EF8B_BIT3;
  if (e & 0x04) f |= FEATURE_EF8B_BIT2;
  if ((f & (FEATURE_EF8B_BIT3 | FEATURE_FF8B_BIT2)) == FEATURE_EF8B_BIT3) f |= FEATURE_EF8B_BIT3_ALONE;
  // This mode takes back the two bits that every probe and the version echo set.
  if ((e & 3) == 2) {
    f = static_cast<std::uint16_t>((f & ~(FEATURE_ALWAYS | FEATURE_VERSION_ECHO_CLEAR)) | FEATURE_EF8B_MODE_2);
  }
  if (readPort(PORT_PROBE_F788) & 0x01) f |= FEATURE_F788_BIT0;
  return f;
}

// Base 384h gives x = 0Ch and moves interrupt control from 0B8Bh to 0B87h. A version of -1 means
// no driver or a failed register test, -2 a register that passed but a model that is not in the
// table.
ProbeResult ProbeCardAt(std::uint16_t base) {
  const auto x = static_cast<std::uint16_t>(base ^ CARD_DEFAULT_BASE);
  if (!DriverPresent()) return {-1, -1};
  const mux::MuxRegs config = mux::Int2F({DRIVER_CONFIG, 0, 0, 0});
  // Stored before the register test, so the driver's values stay even when this base is rejected.
  CardDetection.DmaChannel = static_cast<std::uint8_t>(config.bx);
  CardDetection.CardIrq = static_cast<std::uint8_t>(config.cx);
  const auto port = static_cast<std::uint16_t>(PORT_INT_CONTROL ^ x);
  const std::uint8_t v = pc::In(port);
  if (v == 0xFF) return {-1, -1};
  // The version bits are read-only: a register that takes their inverse is
  // not the card's.
  pc::Out(port, static_cast<std::uint8_t>(v ^ INT_CONTROL_VERSION_BITS));
  IoDelay();
  const std::uint8_t w = pc::In(port);
  // The value read first goes back whatever the comparison says.
  pc::Out(port, v);
  if (w != v) return {-1, -1};
  const auto version = static_cast<std::uint8_t>(v >> INT_CONTROL_VERSION_SHIFT);
  const std::uint16_t f = version ? ReadCardFeatures(version, x) : FEATURE_ALWAYS;
  for (std::int16_t i = 0; i < 4; ++i) {
    if ((f & ModelTable[i].mask) == ModelTable[i].value) {
      CardDetection.PortXor = x;
      CardDetection.CardFeatures = f;
      return {static_cast<std::int16_t>(version << 8), i};
    }
  }
  return {-2, -1};
}

void ProbeBasePorts(std::uint16_t base) {
  if (base != 0) {
    ProbeCardAt(base);
    return;
  }
  for (std::uint16_t candidate : CANDIDATE_BASES) {
    if (ProbeCardAt(candidate).model >= 0) return;
  }
}

platform::FarPtr DetectCard() {
  LocateShadowRegisters();
  // A card once found is not probed again; after a failed search the next call searches afresh.
  if (CardDetection.CardFeatures == NO_CARD_FEATURES) ProbeBasePorts(0);
  return CardDetection.ShadowRegisters;
}
