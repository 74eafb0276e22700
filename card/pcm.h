// The card's PCM output engine: format, timers, interrupt handler and the
// trampoline into the replay. Operations return 0 for success and PCM_REFUSED.
#pragma once
#include <cstdint>

#include "platform/types.h"

constexpr std::uint16_t PCM_REFUSED = 0xFFFF;
constexpr std::uint16_t ACCEPTED_IRQS = 0x9CBC;  // 2, 3, 4, 5, 7, 10, 11, 12, 15

// The sample-rate timer counts down a 1193180 Hz clock; in stereo it runs at
// twice the frame rate. The engine takes timer rates from LOWEST_TIMER_RATE
// (below it the divisor no longer fits the timer's 16 bits) to
// HIGHEST_TIMER_RATE (44100 Hz stereo).
constexpr std::uint32_t TIMER_CLOCK = 1193180;
constexpr std::uint32_t LOWEST_TIMER_RATE = 19;
constexpr std::uint32_t HIGHEST_TIMER_RATE = 88200;

// The divisor for an accepted timer rate; above 16 bits both are halved
// first, so the quotient is taken in 16-bit steps.
constexpr std::uint16_t RateDivisor(std::uint32_t timerRate) {
  return static_cast<std::uint16_t>(timerRate < 65536 ? TIMER_CLOCK / timerRate
                                                      : (TIMER_CLOCK / 2) / (timerRate >> 1));
}

extern std::uint16_t PcmState;  // 0 idle, 1 playing
extern std::uint8_t StopIrqBits;
extern std::uint8_t MonoFlag;
extern std::uint8_t SampleSizeCode;
extern std::uint32_t TimerRate;
extern platform::FarPtr PlaybackCallback;
extern std::uint8_t IrqMaskBit;
extern platform::FarPtr SavedIrqVector;
extern std::uint8_t HandlerNesting;
extern std::uint8_t TrampolineBusy;
extern platform::Registers ProgramContext;
extern platform::Registers InterruptedContext;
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
