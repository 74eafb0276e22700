#include "card/pcm.h"

#include "app/keyboard.h"
#include "app/program.h"
#include "card/detect.h"
#include "card/dma_ring.h"
#include "platform/pc.h"
#include "replay/sequencer.h"

std::uint16_t PcmState = 0;
std::uint8_t StopIrqBits = 0;
std::uint8_t MonoFlag = 0;
std::uint8_t SampleSizeCode = 0;
std::uint32_t TimerRate = 0;
platform::FarPtr PlaybackCallback;
std::uint8_t IrqMaskBit = 0x80;
platform::FarPtr SavedIrqVector;
std::uint8_t HandlerNesting = 0xFF;
std::uint8_t TrampolineBusy = 0;
platform::Registers ProgramContext;
platform::Registers InterruptedContext;
platform::FarPtr CardIrqHandlerAddress;
platform::FarPtr CallbackTrampolineAddress;

namespace {
constexpr std::uint16_t PORT_INT_STATUS = 0x0B89;
constexpr std::uint16_t PORT_TIMER_ENABLE = 0x0B8A;
constexpr std::uint16_t PORT_INT_CONTROL = 0x0B8B;
constexpr std::uint16_t PORT_PCM_CONTROL = 0x0F8A;
constexpr std::uint16_t PORT_RATE_TIMER = 0x1388;
constexpr std::uint16_t PORT_BUFFER_COUNTER = 0x1389;
constexpr std::uint16_t PORT_TIMER_CONTROL = 0x138B;
constexpr std::uint16_t PORT_SAMPLE_SIZE = 0x8389;
constexpr std::uint16_t FEATURE_SAMPLE_SIZE_REGISTER = 0x0400;
constexpr std::uint8_t INT_SAMPLE_BUFFER = 0x08;
constexpr std::uint8_t INT_OTHER_SOURCES = 0x13;
constexpr std::uint8_t PCM_ENABLE = 0x40;
constexpr std::uint8_t PCM_MONO = 0x20;
constexpr std::uint8_t PCM_OUTPUT = 0x10;
constexpr std::uint8_t TIMERS_RUN = 0xC0;
constexpr std::uint8_t TIMER0_SQUARE_WAVE = 0x36;
constexpr std::uint8_t TIMER1_RATE_GENERATOR = 0x74;
constexpr std::uint8_t EOI = 0x20;

std::uint16_t MaskPort() { return CardIrq < 8 ? 0x21 : 0xA1; }
std::uint8_t IrqVectorNumber() {
  return static_cast<std::uint8_t>(CardIrq < 8 ? 0x08 + CardIrq : 0x70 + (CardIrq - 8));
}
std::uint16_t VectorOffset() { return static_cast<std::uint16_t>(IrqVectorNumber() * 4); }

void WritePcmControl(std::uint8_t value) {
  pc::Out(CardPort(PORT_PCM_CONTROL), value);
  SetShadow(SHADOW_PCM_CONTROL, value);
}
}  // namespace

void RegisterCardRoutines(std::uint16_t codeSegment) {
  CardIrqHandlerAddress = pc::RegisterRoutine(codeSegment, CardIrqHandler, "CardIrqHandler");
  CallbackTrampolineAddress = pc::RegisterRoutine(codeSegment, CallbackTrampoline, "CallbackTrampoline");
}

bool ComputeRateDivisor(std::uint32_t r) {
  if (r > HIGHEST_TIMER_RATE || r < LOWEST_TIMER_RATE) return true;
  SetShadowWord(SHADOW_RATE_DIVISOR, RateDivisor(r));
  return false;
}

void PcmInit() {
  StopIrqBits = 0x0C;
  SelectDmaChannel(DmaChannel);
  SelectIrq(CardIrq);
  pc::Out(CardPort(PORT_INT_STATUS), PcmStop());
  StopIrqBits = 0;
  PlaybackCallback = {};
  DmaRegion.physicalLow = 0;
  DmaRegion.physicalPage = 0;
  DmaRegion.buffer = {};
  DmaRegion.byteCountMinus1 = 0;
  MonoFlag = 0xFF;
  ComputeRateDivisor(11025);
  TimerRate = 11025;
}

std::uint16_t PcmSetFormat(std::uint32_t rate, std::uint16_t stereo, std::uint16_t bits) {
  switch (bits & 0xFF) {
    case 8:
      SampleSizeCode = 0;
      break;
    case 12:
      SampleSizeCode = 1;
      break;
    case 16:
      SampleSizeCode = 2;
      break;
    default:
      return PCM_REFUSED;
  }
  if (stereo > 1) return PCM_REFUSED;
  MonoFlag = stereo ? 0x00 : 0xFF;
  const std::uint32_t timerRate = stereo ? rate << 1 : rate;
  if (ComputeRateDivisor(timerRate)) return PCM_REFUSED;
  TimerRate = timerRate;
  return 0;
}

void PcmSetCallback(platform::FarPtr routine) {
  if (!routine.IsNull()) PlaybackCallback = routine;
}

void InstallPlaybackHooks() {
  HookKeyboard();
  PcmSetCallback(CallbackTrampolineAddress);
}

std::uint16_t SelectIrq(std::uint16_t irq) {
  UnhookIrqVector();
  const std::uint8_t n = irq & 0x0F;
  if (!((ACCEPTED_IRQS >> n) & 1)) return PCM_REFUSED;
  CardIrq = n;
  IrqMaskBit = static_cast<std::uint8_t>(1u << (n & 7));
  HookIrqVector();
  return 0;
}

void HookIrqVector() {
  if (!SavedIrqVector.IsNull()) return;
  const bool flags = pc::PushFlags();
  pc::Cli();
  const std::uint16_t at = VectorOffset();
  SavedIrqVector.offset = pc::PeekW(0, at);
  pc::PokeW(0, at, CardIrqHandlerAddress.offset);
  SavedIrqVector.segment = pc::PeekW(0, static_cast<std::uint16_t>(at + 2));
  pc::PokeW(0, static_cast<std::uint16_t>(at + 2), CardIrqHandlerAddress.segment);
  pc::PopFlags(flags);
}

void UnhookIrqVector() {
  if (SavedIrqVector.IsNull()) return;
  pc::Cli();
  const std::uint16_t at = VectorOffset();
  pc::PokeW(0, at, SavedIrqVector.offset);
  pc::PokeW(0, static_cast<std::uint16_t>(at + 2), SavedIrqVector.segment);
  SavedIrqVector = {};
  pc::Sti();
}

void ProgramRateTimer() {
  const bool flags = pc::PushFlags();
  pc::Cli();
  pc::Out(CardPort(PORT_TIMER_CONTROL), TIMER0_SQUARE_WAVE);
  SetShadow(SHADOW_TIMER_CONTROL, TIMER0_SQUARE_WAVE);
  const std::uint16_t divisor = ShadowWord(SHADOW_RATE_DIVISOR);
  pc::Out(CardPort(PORT_RATE_TIMER), static_cast<std::uint8_t>(divisor));
  pc::Out(CardPort(PORT_RATE_TIMER), static_cast<std::uint8_t>(divisor >> 8));
  pc::PopFlags(flags);
}

void ProgramSampleCounter(std::uint16_t count) {
  pc::Cli();
  pc::Out(CardPort(PORT_TIMER_CONTROL), TIMER1_RATE_GENERATOR);
  SetShadow(SHADOW_TIMER_CONTROL, TIMER1_RATE_GENERATOR);
  SetShadowWord(SHADOW_BUFFER_COUNT, count);
  pc::Out(CardPort(PORT_BUFFER_COUNTER), static_cast<std::uint8_t>(count));
  pc::Out(CardPort(PORT_BUFFER_COUNTER), static_cast<std::uint8_t>(count >> 8));
  pc::Sti();
}

void StartCardOutput() {
  ProgramRateTimer();
  // A buffer registered without divisions interrupts once per pass.
  const std::uint32_t divisions = DmaRegion.divisions ? DmaRegion.divisions : 1;
  auto transfers = static_cast<std::uint16_t>((std::uint32_t{DmaRegion.byteCountMinus1} + 1) / divisions);
  const std::uint16_t k = static_cast<std::uint16_t>(SampleSizeCode * 256 + DmaChannel);
  if ((k >= 4 && k <= 7) || (k >= 0x204 && k <= 0x207)) transfers = static_cast<std::uint16_t>(transfers / 2);
  ProgramSampleCounter(transfers);
  const auto mask = static_cast<std::uint8_t>(pc::In(MaskPort()) & ~IrqMaskBit);
  pc::Out(MaskPort(), mask);
  pc::Out(CardPort(PORT_INT_STATUS), mask);
  const auto control = static_cast<std::uint8_t>(pc::In(CardPort(PORT_INT_CONTROL)) | INT_SAMPLE_BUFFER);
  pc::Out(CardPort(PORT_INT_CONTROL), control);
  SetShadow(SHADOW_INT_CONTROL, control);
  if (CardFeatures & FEATURE_SAMPLE_SIZE_REGISTER) {
    static constexpr std::uint8_t SIZE_BITS[3] = {0x00, 0x0C, 0x04};  // 8, 12, 16 bits
    const auto size = static_cast<std::uint8_t>((pc::In(CardPort(PORT_SAMPLE_SIZE)) & 0xF3) | SIZE_BITS[SampleSizeCode]);
    pc::Out(CardPort(PORT_SAMPLE_SIZE), size);
  }
  const auto pcm = static_cast<std::uint8_t>((Shadow(SHADOW_PCM_CONTROL) & 0x8F) | (MonoFlag & PCM_MONO) | PCM_OUTPUT |
                                             PCM_ENABLE);
  // The engine must see its enable bit go from 0 to 1.
  pc::Out(CardPort(PORT_PCM_CONTROL), static_cast<std::uint8_t>(pcm & ~PCM_ENABLE));
  WritePcmControl(pcm);
  const auto timers = static_cast<std::uint8_t>(Shadow(SHADOW_TIMER_ENABLE) | TIMERS_RUN);
  pc::Out(CardPort(PORT_TIMER_ENABLE), timers);
  SetShadow(SHADOW_TIMER_ENABLE, timers);
  pc::Sti();
}

std::uint16_t PcmStart() {
  const std::uint32_t physical = (std::uint32_t{DmaRegion.physicalPage} << 16) | DmaRegion.physicalLow;
  if (physical == 0 || DmaRegion.byteCountMinus1 == 0 || TimerRate == 0) return PCM_REFUSED;
  StopIrqBits = 0x08;
  ProgramDmaTransfer();
  StartCardOutput();
  PcmState = 1;
  return 0;
}

std::uint8_t PcmStop() {
  pc::Cli();
  const auto timers = static_cast<std::uint8_t>(Shadow(SHADOW_TIMER_ENABLE) & 0x3F);
  pc::Out(CardPort(PORT_TIMER_ENABLE), timers);
  SetShadow(SHADOW_TIMER_ENABLE, timers);
  WritePcmControl(static_cast<std::uint8_t>((Shadow(SHADOW_PCM_CONTROL) & 0xBF) | PCM_OUTPUT));
  if (CardFeatures & FEATURE_SAMPLE_SIZE_REGISTER) {
    pc::Out(CardPort(PORT_SAMPLE_SIZE), static_cast<std::uint8_t>(pc::In(CardPort(PORT_SAMPLE_SIZE)) & 0xF3));
  }
  const auto control = static_cast<std::uint8_t>(pc::In(CardPort(PORT_INT_CONTROL)) & ~(StopIrqBits & 0x0C));
  pc::Out(CardPort(PORT_INT_CONTROL), control);
  SetShadow(SHADOW_INT_CONTROL, control);
  std::uint8_t last = control;
  if (!(control & INT_OTHER_SOURCES) && CardIrq != 2) {
    last = static_cast<std::uint8_t>(pc::In(MaskPort()) | IrqMaskBit);
    pc::Out(MaskPort(), last);
    pc::Sti();
  }
  if (PcmState != 0) last = StopDmaTransfer(last);
  PcmState = 0;
  return last;
}

void PcmShutdown() {
  pc::Out(CardPort(PORT_INT_STATUS), PcmStop());
  UnhookIrqVector();
}

void CardIrqHandler() {
  platform::Registers& regs = pc::Regs();
  const std::uint16_t savedDx = regs.dx, savedAx = regs.ax, savedDs = regs.ds;
  regs.ds = DataSegment;
  const std::uint8_t status = pc::In(CardPort(PORT_INT_STATUS));
  if (!(status & INT_SAMPLE_BUFFER)) {
    // Not ours: the routine that had the vector before deals with it.
    pc::CallAsInterrupt(SavedIrqVector);
  } else {
    pc::Out(CardPort(PORT_INT_STATUS), status);
    if (CardIrq >= 8) pc::Out(0xA0, EOI);
    pc::Out(0x20, EOI);
    HandlerNesting = static_cast<std::uint8_t>(HandlerNesting + 1);
    if (HandlerNesting == 0) {
      pc::Sti();
      if (PlaybackCallback.segment != 0) pc::CallFar(PlaybackCallback);
    }
    HandlerNesting = static_cast<std::uint8_t>(HandlerNesting - 1);
  }
  regs.dx = savedDx;
  regs.ax = savedAx;
  regs.ds = savedDs;
}

void CallbackTrampoline() {
  const bool flags = pc::PushFlags();
  if (TrampolineBusy) {
    pc::PopFlags(flags);
    return;
  }
  TrampolineBusy = 0xFF;
  pc::Cli();
  platform::Registers& regs = pc::Regs();
  InterruptedContext = regs;
  regs = ProgramContext;
  pc::Sti();
  ReplayTick();
  pc::Cli();
  regs = InterruptedContext;
  TrampolineBusy = 0;
  pc::PopFlags(flags);
}

void ResetCardState() {
  ShadowRegisters = {};
  PortXor = 0;
  CardFeatures = NO_CARD_FEATURES;
  DmaChannel = 1;
  CardIrq = 7;
  PcmState = 0;
  StopIrqBits = 0;
  MonoFlag = 0;
  SampleSizeCode = 0;
  TimerRate = 0;
  PlaybackCallback = {};
  IrqMaskBit = 0x80;
  SavedIrqVector = {};
  HandlerNesting = 0xFF;
  TrampolineBusy = 0;
  ProgramContext = {};
  InterruptedContext = {};
  DmaRegion = {};
  SelectDmaChannel(1);
}
