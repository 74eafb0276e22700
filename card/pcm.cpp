/*
 * Drives PCM playback: format, rate timer, interrupt vector, start and stop, and the path from
 * card interrupt to replay. RegisterCardRoutines must run before PcmInit, which hooks the vector
 * with the registered address, and the shadow table must be located by then. Buffer, format and
 * callback follow, then PcmStart. At each buffer interrupt CardIrqHandler acknowledges the card
 * and calls the callback; CallbackTrampoline switches to the program's registers and runs
 * ReplayTick. PcmEngine holds the state shared by both sides.
 */
#include "card/pcm.h"

#include "app/keyboard.h"
#include "app/program.h"
#include "card/detect.h"
#include "card/dma_ring.h"
#include "card/registers.h"
#include "platform/pc.h"
#include "replay/sequencer.h"

PcmEngineRecord PcmEngine = PCM_ENGINE_START;
platform::FarPtr CardIrqHandlerAddress;
platform::FarPtr CallbackTrampolineAddress;

namespace {
constexpr std::uint8_t SAMPLE_SIZE_8_BITS = 0, SAMPLE_SIZE_12_BITS = 1, SAMPLE_SIZE_16_BITS = 2;
// The PC's two interrupt controllers: IRQ 0-7 on the master, 8-15 on the slave.
constexpr std::uint16_t PIC_MASTER_COMMAND = 0x20, PIC_MASTER_MASK = 0x21;
constexpr std::uint16_t PIC_SLAVE_COMMAND = 0xA0, PIC_SLAVE_MASK = 0xA1;
constexpr std::uint8_t MASTER_VECTOR_BASE = 0x08, SLAVE_VECTOR_BASE = 0x70;
constexpr std::uint8_t EOI = 0x20;
// IRQ 2 is the slave's cascade on the master and is never masked.
constexpr std::uint8_t CASCADE_IRQ = 2;

bool SlaveIrq() { return CardDetection.CardIrq >= 8; }
std::uint16_t MaskPort() { return SlaveIrq() ? PIC_SLAVE_MASK : PIC_MASTER_MASK; }
// IRQ 7 gives vector 0Fh, IRQ 10 gives 72h. The result follows CardIrq, so that field must not
// change while a vector is hooked.
std::uint8_t IrqVectorNumber() {
  return static_cast<std::uint8_t>(SlaveIrq() ? SLAVE_VECTOR_BASE + (CardDetection.CardIrq - 8)
                                              : MASTER_VECTOR_BASE + CardDetection.CardIrq);
}

// A word channel (DMA 4-7) moves two bytes per transfer, so for 8-bit and
// 16-bit samples the counter counts half as many transfers between two
// interrupts; 12-bit samples keep the count on every channel.
bool HalvedTransferCount() {
  const bool wordChannel = CardDetection.DmaChannel >= 4 && CardDetection.DmaChannel <= 7;
  return wordChannel && PcmEngine.SampleSizeCode != SAMPLE_SIZE_12_BITS;
}
std::uint16_t VectorOffset() { return static_cast<std::uint16_t>(IrqVectorNumber() * 4); }

void WritePcmControl(std::uint8_t value) { WriteMirrored(PORT_PCM_CONTROL, SHADOW_PCM_CONTROL, value); }
void WriteIntControl(std::uint8_t value) { WriteMirrored(PORT_INT_CONTROL, SHADOW_INT_CONTROL, value); }
void WriteTimerEnable(std::uint8_t value) { WriteMirrored(PORT_TIMER_ENABLE, SHADOW_TIMER_ENABLE, value); }
void WriteTimerControl(std::uint8_t value) { WriteMirrored(PORT_TIMER_CONTROL, SHADOW_TIMER_CONTROL, value); }

// Transfers between two interrupts: the registered buffer over its
// divisions (once per pass without divisions), halved on a word channel.
std::uint16_t TransfersPerInterrupt() {
  const std::uint32_t divisions = DmaRegion.divisions ? DmaRegion.divisions : 1;
  // An 8192-byte ring in two divisions gives 4096 transfers per interrupt, or 2048 on a word
  // channel with 8-bit or 16-bit samples.
  auto transfers = static_cast<std::uint16_t>((std::uint32_t{DmaRegion.byteCountMinus1} + 1) / divisions);
  if (HalvedTransferCount()) transfers = static_cast<std::uint16_t>(transfers / 2);
  return transfers;
}

void SetSampleSize() {
  if (!(CardDetection.CardFeatures & FEATURE_SAMPLE_SIZE_REGISTER)) return;
  static constexpr std::uint8_t SIZE_BITS[3] = {0x00, 0x0C, 0x04};  // 8, 12, 16 bits
  // The other bits of the register are read back and kept.
  const auto kept = static_cast<std::uint8_t>(pc::In(CardPort(PORT_SAMPLE_SIZE)) & ~SAMPLE_SIZE_BITS);
  pc::Out(CardPort(PORT_SAMPLE_SIZE), static_cast<std::uint8_t>(kept | SIZE_BITS[PcmEngine.SampleSizeCode]));
}

void EnablePcmOutput() {
  // DMA requests (set by ProgramDmaTransfer just before) and the card's bits carry over.
  const auto kept = static_cast<std::uint8_t>(Shadow(SHADOW_PCM_CONTROL) & (PCM_DMA_REQUESTS | PCM_CONTROL_CARD_BITS));
  // With DMA requests on, card bits 09h and mono, this is F9h; the port gets B9h first, then F9h.
  // Only the final value is mirrored.
  const auto pcm = static_cast<std::uint8_t>(kept | (PcmEngine.MonoFlag & PCM_MONO) | PCM_OUTPUT | PCM_ENABLE);
  // The engine must see its enable bit go from 0 to 1.
  pc::Out(CardPort(PORT_PCM_CONTROL), static_cast<std::uint8_t>(pcm & ~PCM_ENABLE));
  WritePcmControl(pcm);
}
}  // namespace

void RegisterCardRoutines(std::uint16_t codeSegment) {
  CardIrqHandlerAddress = pc::RegisterRoutine(codeSegment, CardIrqHandler, "CardIrqHandler");
  CallbackTrampolineAddress = pc::RegisterRoutine(codeSegment, CallbackTrampoline, "CallbackTrampoline");
}

// Only stores the divisor in the shadow table; ProgramRateTimer sends it to the card. 11025 gives
// 108, and 88200 gives 596590 / 44100 = 13. A refused rate leaves the stored divisor alone.
bool ComputeRateDivisor(std::uint32_t r) {
  if (r > HIGHEST_TIMER_RATE || r < LOWEST_TIMER_RATE) return true;
  SetShadowWord(SHADOW_RATE_DIVISOR, RateDivisor(r));
  return false;
}

void PcmInit() {
  // Lets the PcmStop below clear both PCM interrupt enables, whichever was left on. Afterwards the
  // field is 0 until PcmStart names the enable it uses.
  PcmEngine.StopIrqBits = INT_PCM_ENABLES;
  SelectDmaChannel(CardDetection.DmaChannel);
  // Comes before PcmStop, which needs the mask bit of this IRQ.
  SelectIrq(CardDetection.CardIrq);
  pc::Out(CardPort(PORT_INT_STATUS), PcmStop());
  PcmEngine.StopIrqBits = 0;
  PcmEngine.PlaybackCallback = {};
  // With address and length zero, PcmStart refuses until PcmSetBuffer has run.
  DmaRegion.physicalLow = 0;
  DmaRegion.physicalPage = 0;
  DmaRegion.buffer = {};
  DmaRegion.byteCountMinus1 = 0;
  PcmEngine.MonoFlag = 0xFF;
  ComputeRateDivisor(11025);
  PcmEngine.TimerRate = 11025;
}

// Takes the rate in frames per second; stereo doubles it because the timer runs once per sample.
// 22050 in stereo needs a timer rate of 44100 and divisor 27. TimerRate is stored only after the
// divisor is accepted.
std::uint16_t PcmSetFormat(std::uint32_t rate, std::uint16_t stereo, std::uint16_t bits) {
  switch (bits & 0xFF) {
    case 8:
      PcmEngine.SampleSizeCode = SAMPLE_SIZE_8_BITS;
      break;
    case 12:
      PcmEngine.SampleSizeCode = SAMPLE_SIZE_12_BITS;
      break;
    case 16:
      PcmEngine.SampleSizeCode = SAMPLE_SIZE_16_BITS;
      break;
    default:
      return PCM_REFUSED;
  }
  if (stereo > 1) return PCM_REFUSED;
  PcmEngine.MonoFlag = stereo ? 0x00 : 0xFF;
  const std::uint32_t timerRate = stereo ? rate << 1 : rate;
  if (ComputeRateDivisor(timerRate)) return PCM_REFUSED;
  PcmEngine.TimerRate = timerRate;
  return 0;
}

// A null routine is ignored, so this call cannot remove a callback; PcmInit does that.
void PcmSetCallback(platform::FarPtr routine) {
  if (!routine.IsNull()) PcmEngine.PlaybackCallback = routine;
}

// Belongs after PcmInit, which would clear the callback again.
void InstallPlaybackHooks() {
  HookKeyboard();
  PcmSetCallback(CallbackTrampolineAddress);
}

// The old vector is restored first, while CardIrq still tells where it is. IRQ 10 passes the
// accepted set and gets mask bit 04h on the slave; IRQ 6 is refused, which leaves no vector
// hooked.
std::uint16_t SelectIrq(std::uint16_t irq) {
  UnhookIrqVector();
  const std::uint8_t n = irq & 0x0F;
  if (!((ACCEPTED_IRQS >> n) & 1)) return PCM_REFUSED;
  CardDetection.CardIrq = n;
  PcmEngine.IrqMaskBit = static_cast<std::uint8_t>(1u << (n & 7));
  HookIrqVector();
  return 0;
}

void HookIrqVector() {
  // A saved vector means the hook is in place. Hooking twice would save our own handler as the
  // previous one, and passing on a foreign interrupt would then call itself.
  if (!PcmEngine.SavedIrqVector.IsNull()) return;
  const bool flags = pc::PushFlags();
  // An interrupt between the two word writes would jump through a half-changed vector.
  pc::Cli();
  const std::uint16_t at = VectorOffset();
  PcmEngine.SavedIrqVector.offset = pc::PeekW(0, at);
  pc::PokeW(0, at, CardIrqHandlerAddress.offset);
  PcmEngine.SavedIrqVector.segment = pc::PeekW(0, static_cast<std::uint16_t>(at + 2));
  pc::PokeW(0, static_cast<std::uint16_t>(at + 2), CardIrqHandlerAddress.segment);
  pc::PopFlags(flags);
}

void UnhookIrqVector() {
  if (PcmEngine.SavedIrqVector.IsNull()) return;
  pc::Cli();
  const std::uint16_t at = VectorOffset();
  pc::PokeW(0, at, PcmEngine.SavedIrqVector.offset);
  pc::PokeW(0, static_cast<std::uint16_t>(at + 2), PcmEngine.SavedIrqVector.segment);
  PcmEngine.SavedIrqVector = {};
  pc::Sti();
}

void ProgramRateTimer() {
  const bool flags = pc::PushFlags();
  pc::Cli();
  // The control word must come first: it makes the counter expect a low byte and then a high byte.
  WriteTimerControl(TIMER0_SQUARE_WAVE);
  const std::uint16_t divisor = ShadowWord(SHADOW_RATE_DIVISOR);
  pc::Out(CardPort(PORT_RATE_TIMER), static_cast<std::uint8_t>(divisor));
  pc::Out(CardPort(PORT_RATE_TIMER), static_cast<std::uint8_t>(divisor >> 8));
  pc::PopFlags(flags);
}

void ProgramSampleCounter(std::uint16_t count) {
  pc::Cli();
  WriteTimerControl(TIMER1_RATE_GENERATOR);
  SetShadowWord(SHADOW_BUFFER_COUNT, count);
  pc::Out(CardPort(PORT_BUFFER_COUNTER), static_cast<std::uint8_t>(count));
  pc::Out(CardPort(PORT_BUFFER_COUNTER), static_cast<std::uint8_t>(count >> 8));
  pc::Sti();
}

// Expects ProgramDmaTransfer to have run. The counters are loaded and the interrupt path opened
// before the output is enabled; the timers are released last, so counting begins with everything
// ready.
void StartCardOutput() {
  ProgramRateTimer();
  ProgramSampleCounter(TransfersPerInterrupt());
  const auto mask = static_cast<std::uint8_t>(pc::In(MaskPort()) & ~PcmEngine.IrqMaskBit);
  pc::Out(MaskPort(), mask);
  // The same byte to the status register acknowledges anything pending.
  pc::Out(CardPort(PORT_INT_STATUS), mask);
  WriteIntControl(static_cast<std::uint8_t>(pc::In(CardPort(PORT_INT_CONTROL)) | INT_SAMPLE_BUFFER));
  SetSampleSize();
  EnablePcmOutput();
  WriteTimerEnable(static_cast<std::uint8_t>(Shadow(SHADOW_TIMER_ENABLE) | TIMERS_RUN));
  pc::Sti();
}

// Refuses without a buffer, a length or a rate. StopIrqBits limits the later PcmStop to the one
// enable set here.
std::uint16_t PcmStart() {
  const std::uint32_t physical = (std::uint32_t{DmaRegion.physicalPage} << 16) | DmaRegion.physicalLow;
  if (physical == 0 || DmaRegion.byteCountMinus1 == 0 || PcmEngine.TimerRate == 0) return PCM_REFUSED;
  PcmEngine.StopIrqBits = INT_SAMPLE_BUFFER;
  ProgramDmaTransfer();
  StartCardOutput();
  PcmEngine.PcmState = 1;
  return 0;
}

// Stops the timers first, then the PCM engine, its interrupt enable and finally DMA. Returns the
// last byte written, which PcmInit and PcmShutdown send to the status register as the acknowledge.
std::uint8_t PcmStop() {
  pc::Cli();
  WriteTimerEnable(static_cast<std::uint8_t>(Shadow(SHADOW_TIMER_ENABLE) & ~TIMERS_RUN));
  WritePcmControl(static_cast<std::uint8_t>((Shadow(SHADOW_PCM_CONTROL) & ~PCM_ENABLE) | PCM_OUTPUT));
  if (CardDetection.CardFeatures & FEATURE_SAMPLE_SIZE_REGISTER) {
    pc::Out(CardPort(PORT_SAMPLE_SIZE),
            static_cast<std::uint8_t>(pc::In(CardPort(PORT_SAMPLE_SIZE)) & ~SAMPLE_SIZE_BITS));
  }
  const auto control =
      static_cast<std::uint8_t>(pc::In(CardPort(PORT_INT_CONTROL)) & ~(PcmEngine.StopIrqBits & INT_PCM_ENABLES));
  WriteIntControl(control);
  std::uint8_t last = control;
  // The IRQ stays open while another source on the card is enabled. Masking the cascade would also
  // cut off IRQ 8 to 15.
  if (!(control & INT_OTHER_SOURCES) && CardDetection.CardIrq != CASCADE_IRQ) {
    last = static_cast<std::uint8_t>(pc::In(MaskPort()) | PcmEngine.IrqMaskBit);
    pc::Out(MaskPort(), last);
    pc::Sti();
  }
  if (PcmEngine.PcmState != 0) last = StopDmaTransfer(last);
  PcmEngine.PcmState = 0;
  return last;
}

void PcmShutdown() {
  // Playback stops before the vector goes back, so the card's interrupts do not reach the previous
  // routine.
  pc::Out(CardPort(PORT_INT_STATUS), PcmStop());
  UnhookIrqVector();
}

void CardIrqHandler() {
  platform::Registers& regs = pc::Regs();
  const std::uint16_t savedDx = regs.dx, savedAx = regs.ax, savedDs = regs.ds;
  // The interrupt can arrive with any data segment loaded, so the program's own is set for the
  // work below.
  regs.ds = Program.DataSegment;
  const std::uint8_t status = pc::In(CardPort(PORT_INT_STATUS));
  if (!(status & INT_SAMPLE_BUFFER)) {
    // Not ours: the routine that had the vector before deals with it.
    pc::CallAsInterrupt(PcmEngine.SavedIrqVector);
  } else {
    pc::Out(CardPort(PORT_INT_STATUS), status);
    // A slave interrupt also occupies the cascade on the master, so both controllers need an end
    // of interrupt.
    if (SlaveIrq()) pc::Out(PIC_SLAVE_COMMAND, EOI);
    pc::Out(PIC_MASTER_COMMAND, EOI);
    PcmEngine.HandlerNesting = static_cast<std::uint8_t>(PcmEngine.HandlerNesting + 1);
    // The count goes from FFh to 0 on the outermost entry. Interrupts are on during the callback,
    // so another one can arrive; it finds 1, is acknowledged, and skips the callback.
    if (PcmEngine.HandlerNesting == 0) {
      pc::Sti();
      if (PcmEngine.PlaybackCallback.segment != 0) pc::CallFar(PcmEngine.PlaybackCallback);
    }
    PcmEngine.HandlerNesting = static_cast<std::uint8_t>(PcmEngine.HandlerNesting - 1);
  }
  regs.dx = savedDx;
  regs.ax = savedAx;
  regs.ds = savedDs;
}

void CallbackTrampoline() {
  const bool flags = pc::PushFlags();
  // InterruptedContext has room for one set of registers, so a second entry must leave before
  // overwriting it.
  if (PcmEngine.TrampolineBusy) {
    pc::PopFlags(flags);
    return;
  }
  PcmEngine.TrampolineBusy = 0xFF;
  pc::Cli();
  platform::Registers& regs = pc::Regs();
  PcmEngine.InterruptedContext = regs;
  // ProgramContext starts as zeros and has to hold the program's registers before playback begins.
  // Interrupts stay off while the registers are exchanged and come on only for ReplayTick.
  regs = PcmEngine.ProgramContext;
  pc::Sti();
  ReplayTick();
  pc::Cli();
  regs = PcmEngine.InterruptedContext;
  PcmEngine.TrampolineBusy = 0;
  pc::PopFlags(flags);
}

// Resets records only and touches no port or vector. PcmShutdown must come first, because the
// saved vector is lost here; the shadow table has to be located again afterwards.
void ResetCardState() {
  CardDetection = CARD_DETECTION_START;
  PcmEngine = PCM_ENGINE_START;
  ResetDmaState();
}
