// The card's PCM output engine: format, timers, interrupt handler and the
// trampoline into the replay. Operations return 0 for success and PCM_REFUSED.
#pragma once
#include <cstdint>

#include "card/registers.h"
#include "platform/types.h"

constexpr std::uint16_t PCM_REFUSED = 0xFFFF;
constexpr std::uint16_t ACCEPTED_IRQS = 0x9CBC;  // 2, 3, 4, 5, 7, 10, 11, 12, 15

// The sample-rate timer counts down a 1193180 Hz clock; in stereo it runs at
// twice the frame rate. The engine takes timer rates from LOWEST_TIMER_RATE
// (below it the divisor no longer fits the timer's 16 bits) to
// HIGHEST_TIMER_RATE (44100 Hz stereo).
constexpr std::uint32_t LOWEST_TIMER_RATE = 19;
constexpr std::uint32_t HIGHEST_TIMER_RATE = 88200;

// The divisor for an accepted timer rate; above 16 bits both are halved
// first, so the quotient is taken in 16-bit steps.
constexpr std::uint16_t RateDivisor(std::uint32_t timerRate) {
  return static_cast<std::uint16_t>(timerRate < 65536 ? TIMER_CLOCK / timerRate
                                                      : (TIMER_CLOCK / 2) / (timerRate >> 1));
}

struct PcmEngineRecord {
  std::uint16_t PcmState;  // 0 idle, 1 playing
  std::uint8_t StopIrqBits;
  std::uint8_t MonoFlag;
  std::uint8_t SampleSizeCode;  // 0: 8 bits, 1: 12 bits, 2: 16 bits
  std::uint32_t TimerRate;
  platform::FarPtr PlaybackCallback;
  std::uint8_t IrqMaskBit;
  platform::FarPtr SavedIrqVector;
  std::uint8_t HandlerNesting;  // 0FFh outside the handler
  std::uint8_t TrampolineBusy;
  platform::Registers ProgramContext;
  platform::Registers InterruptedContext;
};
constexpr PcmEngineRecord PCM_ENGINE_START = {
    .PcmState = 0,
    .StopIrqBits = 0,
    .MonoFlag = 0,
    .SampleSizeCode = 0,
    .TimerRate = 0,
    .PlaybackCallback = {},
    .IrqMaskBit = 0x80,
    .SavedIrqVector = {},
    .HandlerNesting = 0xFF,
    .TrampolineBusy = 0,
    .ProgramContext = {},
    .InterruptedContext = {},
};
extern PcmEngineRecord PcmEngine;
// Far addresses of the interrupt-time routines in the main code segment.
extern platform::FarPtr CardIrqHandlerAddress;
extern platform::FarPtr CallbackTrampolineAddress;

void RegisterCardRoutines(std::uint16_t codeSegment);
void PcmInit();
std::uint16_t PcmSetFormat(std::uint32_t rate, std::uint16_t stereo, std::uint16_t bits);
bool ComputeRateDivisor(std::uint32_t timerRate);  // true: refused
void PcmSetCallback(platform::FarPtr routine);
void InstallPlaybackHooks();
std::uint16_t PcmStart();
std::uint8_t PcmStop();
void PcmShutdown();
std::uint16_t SelectIrq(std::uint16_t irq);
void HookIrqVector();
void UnhookIrqVector();
void ProgramRateTimer();
void ProgramSampleCounter(std::uint16_t count);
void StartCardOutput();
void CardIrqHandler();
void CallbackTrampoline();

// Puts detection, engine and DMA state back to their values at program start.
void ResetCardState();
