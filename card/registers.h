// The card's register map as this program uses it. Ports are the defaults
// of a card at base 388h; the port actually used is the default XOR
// PortXor (CardPort). Registers with a mirror are listed with their
// ShadowRegisters offset in card/detect.h.
#pragma once
#include <cstdint>

// Interrupt status: read, which source interrupted; a write acknowledges.
constexpr std::uint16_t PORT_INT_STATUS = 0x0B89;
// Timer enable (mirrored): the two top bits run the two local timers, the
// others belong to the card and are carried over from the mirror.
constexpr std::uint16_t PORT_TIMER_ENABLE = 0x0B8A;
constexpr std::uint8_t TIMERS_RUN = 0xC0;  // sample-rate timer and sample-buffer counter
// Interrupt control (mirrored, but always read from the port). Its top
// three bits read back the card's hardware version.
constexpr std::uint16_t PORT_INT_CONTROL = 0x0B8B;
constexpr std::uint8_t INT_SAMPLE_BUFFER = 0x08;  // also the status bit of that source
constexpr std::uint8_t INT_PCM_ENABLES = 0x0C;    // the sample-buffer enable and the second PCM enable
constexpr std::uint8_t INT_OTHER_SOURCES = 0x13;  // never changed here
constexpr std::uint8_t INT_CONTROL_VERSION_BITS = 0xE0;
constexpr int INT_CONTROL_VERSION_SHIFT = 5;
// PCM control (mirrored); the low four bits are the card's and carried over.
constexpr std::uint16_t PORT_PCM_CONTROL = 0x0F8A;
constexpr std::uint8_t PCM_DMA_REQUESTS = 0x80;
constexpr std::uint8_t PCM_ENABLE = 0x40;
constexpr std::uint8_t PCM_MONO = 0x20;
constexpr std::uint8_t PCM_OUTPUT = 0x10;
constexpr std::uint8_t PCM_CONTROL_CARD_BITS = 0x0F;
// The card's 8254-compatible timer: counter 0 divides the clock down to the
// transfer rate, counter 1 counts transfers between interrupts.
constexpr std::uint16_t PORT_RATE_TIMER = 0x1388;
constexpr std::uint16_t PORT_BUFFER_COUNTER = 0x1389;
constexpr std::uint16_t PORT_TIMER_CONTROL = 0x138B;
constexpr std::uint8_t TIMER0_SQUARE_WAVE = 0x36;     // counter 0, low then high byte, mode 3
constexpr std::uint8_t TIMER1_RATE_GENERATOR = 0x74;  // counter 1, low then high byte, mode 2
constexpr std::uint32_t TIMER_CLOCK = 1193180;
// Sample size, present where CardFeatures has FEATURE_SAMPLE_SIZE_REGISTER.
constexpr std::uint16_t PORT_SAMPLE_SIZE = 0x8389;
constexpr std::uint8_t SAMPLE_SIZE_BITS = 0x0C;

// The feature probe reads these; each feature bit is named after the port
// bit it comes from where the program only records it.
constexpr std::uint16_t PORT_VERSION_ECHO = 0x7F89;  // bit 0 after the version is written to it
constexpr std::uint16_t PORT_PROBE_FF8B = 0xFF8B;
constexpr std::uint16_t PORT_PROBE_FF88 = 0xFF88;
constexpr std::uint16_t PORT_PROBE_EF8B = 0xEF8B;
constexpr std::uint16_t PORT_PROBE_F788 = 0xF788;

// CardFeatures bits.
constexpr std::uint16_t FEATURE_ALWAYS = 0x0008;                // set by every probe, cleared by FEATURE_EF8B_MODE_2
constexpr std::uint16_t FEATURE_VERSIONED = 0x0080;             // hardware version not 0
constexpr std::uint16_t FEATURE_SAMPLE_SIZE_REGISTER = 0x0400;  // also set for every version but 0
constexpr std::uint16_t FEATURE_VERSION_ECHO_CLEAR = 0x0010;
constexpr std::uint16_t FEATURE_FF8B_BIT0_CLEAR = 0x0002;
constexpr std::uint16_t FEATURE_FF8B_BIT2 = 0x0004;
constexpr int FEATURE_FF88_SHIFT = 11;  // the port's low four bits become bits 11-14
constexpr std::uint16_t FEATURE_EF8B_BIT3 = 0x0040;
constexpr std::uint16_t FEATURE_EF8B_BIT2 = 0x0200;
constexpr std::uint16_t FEATURE_EF8B_MODE_2 = 0x0020;  // bits 0-1 of the port read 2
constexpr std::uint16_t FEATURE_F788_BIT0 = 0x0100;
// Set when FEATURE_EF8B_BIT3 is and FEATURE_FF8B_BIT2 is not.
constexpr std::uint16_t FEATURE_EF8B_BIT3_ALONE = 0x0001;
// The bits ModelTable tells the card models apart by.
constexpr std::uint16_t MODEL_FEATURES = 0x0641;
