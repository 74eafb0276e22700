// The Pro Audio Spectrum PCM card: interrupt status and control, timer
// enable, PCM control, sample-size register, a local 8254 (timer8254.h;
// counter 0: sample-rate timer, counter 1: sample-buffer counter) and the
// feature ports, all at their default ports XOR (base XOR 388h).
//
// How it plays: each period of counter 0 is one sample slot. While PCM
// operation (PCM control bit 6) is on, a slot in output direction (bit 4)
// takes one sample from the card's holding register, which the card refills
// by DMA read transfers on its channel as long as DMA requests (bit 7) are
// enabled: a byte channel moves one byte, a word channel two. Counter 1
// counts those transfers; when it reaches zero the card latches interrupt
// status bit 3 and, when interrupt control bit 3 enables it, raises its IRQ.
// In stereo (bit 5 clear) the slots alternate left, right, starting with the
// left one whenever PCM operation is switched on.
//
// A slot for which no data arrives (requests disabled, channel masked, at its
// end or programmed for the other direction) is an underrun: the converter of
// that side holds its last value (80h after power-on), so the host hears the
// same level go on. 16-bit and 12-bit samples (sample-size register bits 2-3
// non-zero) are signed little-endian words; the card hands them to the host
// as their high byte in unsigned form, since the host takes 8-bit frames.
// In input direction the card records silence and writes it by DMA.
//
// The card's IRQ line is high while a latched status bit is enabled in the
// interrupt control register; the controllers see an interrupt when it
// rises, so a card whose status is never acknowledged interrupts only once.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/timer8254.h"

namespace platform {

class DmaControllers;

// What the interrupt control register does when it is read back.
enum class InterruptControlKind {
  Card,                 // bits 5-7 read the hardware version, writes do not reach them
  ReadsFF,              // nothing answers there
  TopBitsFollowWrites,  // a plain latch of another device: all eight bits follow writes
};

struct ProAudioSpectrumConfig {
  bool present = true;
  std::uint16_t base = 0x388;
  int irq = 7;
  int dma = 1;
  std::uint8_t version = 1;  // 0-7; every version but 0 has the feature ports and the sample-size register
  InterruptControlKind interruptControl = InterruptControlKind::Card;
  // What the feature ports read. These defaults make a version-1 card with
  // feature word 069Ah: bits 0400h and 0200h set, 0040h and 0001h clear.
  std::uint8_t port7F89 = 0x00;
  std::uint8_t portFF8B = 0x00;
  std::uint8_t portFF88 = 0x00;
  std::uint8_t portEF8B = 0x04;
  std::uint8_t portF788 = 0x00;
  bool driverPresent = true;  // the resident driver (card_driver.h) is loaded
};

// Everything about the card that a program changes: one record, so that a
// restart is one assignment.
struct ProAudioSpectrumState {
  std::uint8_t status_ = 0, timerEnable_ = 0, interruptControl_ = 0, pcmControl_ = 0, sampleSize_ = 0;
  Tick nextSlot_ = 0;                    // tick of the next sample slot while the rate timer runs
  std::uint32_t toZero_ = 0x10000;       // transfers until the buffer counter next reaches zero
  bool counterDone_ = false;             // a one-shot count has run out
  bool line_ = false;

  std::array<std::uint8_t, 2> held_{};   // fetched bytes not yet played (a word's second byte)
  int heldCount_ = 0;
  int side_ = 0;                         // 0 left, 1 right
  std::array<std::uint8_t, 2> last_{{0x80, 0x80}};
  std::vector<std::uint8_t> fetched_;    // what recording hands to the DMA channel
  // The samples played since the last hand-over (the first `waiting_` bytes),
  // then room for the next transfers; it only grows, so its bytes are not
  // cleared before each use.
  std::vector<std::uint8_t> played_;
  std::size_t waiting_ = 0;

  std::uint64_t irqsRaised_ = 0, counterZeros_ = 0, transfers_ = 0;
  std::uint64_t samplesPlayed_ = 0, underruns_ = 0, framesHandedOver_ = 0;
};

class ProAudioSpectrum : public Device, public TimedDevice, private ProAudioSpectrumState, private Timer8254::Owner {
 public:
  // Default ports; the card answers at these XOR (base XOR 388h).
  static constexpr std::uint16_t DEFAULT_BASE = 0x388;
  static constexpr std::uint16_t INTERRUPT_STATUS = 0x0B89;
  static constexpr std::uint16_t TIMER_ENABLE = 0x0B8A;
  static constexpr std::uint16_t INTERRUPT_CONTROL = 0x0B8B;
  static constexpr std::uint16_t PCM_CONTROL = 0x0F8A;
  static constexpr std::uint16_t SAMPLE_RATE_TIMER = 0x1388;
  static constexpr std::uint16_t SAMPLE_BUFFER_COUNTER = 0x1389;
  static constexpr std::uint16_t TIMER_CONTROL = 0x138B;
  static constexpr std::uint16_t SAMPLE_SIZE = 0x8389;
  static constexpr std::uint16_t FEATURE_7F89 = 0x7F89;
  static constexpr std::uint16_t FEATURE_FF8B = 0xFF8B;
  static constexpr std::uint16_t FEATURE_FF88 = 0xFF88;
  static constexpr std::uint16_t FEATURE_EF8B = 0xEF8B;
  static constexpr std::uint16_t FEATURE_F788 = 0xF788;

  // Register bits.
  static constexpr std::uint8_t STATUS_RATE_TIMER = 0x04;
  static constexpr std::uint8_t STATUS_BUFFER_COUNTER = 0x08;
  static constexpr std::uint8_t ENABLE_RATE_TIMER = 0x40;
  static constexpr std::uint8_t ENABLE_BUFFER_COUNTER = 0x80;
  static constexpr std::uint8_t PCM_DMA_REQUESTS = 0x80;
  static constexpr std::uint8_t PCM_ENABLE = 0x40;
  static constexpr std::uint8_t PCM_MONO = 0x20;
  static constexpr std::uint8_t PCM_OUTPUT = 0x10;
  static constexpr std::uint8_t SAMPLE_SIZE_MASK = 0x0C;

  ProAudioSpectrum(Machine& machine, DmaControllers& dma, const ProAudioSpectrumConfig& config);
  void AttachPorts(Ports& ports);
  std::uint16_t Port(std::uint16_t defaultPort) const { return static_cast<std::uint16_t>(defaultPort ^ portXor_); }

  Tick NextEvent() const override;
  void AdvanceTo(Tick now) override;
  void Report(ReportLines& lines) const override;
  void RememberPowerOn() override {
    powerOn_ = *this;
    timerPowerOn_ = timer_.state();
  }
  void Restart() override {
    static_cast<ProAudioSpectrumState&>(*this) = powerOn_;
    timer_.Restore(timerPowerOn_);
  }

  const ProAudioSpectrumConfig& config() const { return config_; }
  std::uint64_t irqsRaised() const { return irqsRaised_; }
  std::uint64_t counterZeros() const { return counterZeros_; }
  std::uint64_t transfers() const { return transfers_; }
  std::uint64_t samplesPlayed() const { return samplesPlayed_; }
  std::uint64_t underrunSamples() const { return underruns_; }
  std::uint64_t framesHandedOver() const { return framesHandedOver_; }
  std::uint32_t rateDivisor() const { return timer_.counter(0).count; }
  // A divisor has been written to the sample-rate timer.
  bool rateDivisorSet() const { return timer_.counter(0).loaded; }
  std::uint32_t bufferCount() const { return timer_.counter(1).count; }
  std::uint8_t pcmControl() const { return pcmControl_; }
  std::uint8_t timerEnable() const { return timerEnable_; }
  std::uint8_t interruptControl() const { return interruptControl_; }
  std::uint8_t interruptStatus() const { return status_; }
  std::uint8_t sampleSize() const { return sampleSize_; }
  bool Stereo() const { return !(pcmControl_ & PCM_MONO); }
  // Frames per second the card plays at with the current divisor and mode.
  double FrameRate() const;

 private:
  void MapPort(Ports& ports, std::uint16_t defaultPort, Ports::Reader reader, Ports::Writer writer);
  Tick Now() const;
  bool SampleClockRunning() const;
  bool BufferCounterCounting() const;
  bool Output() const { return pcmControl_ & PCM_OUTPUT; }
  int SampleBytes() const;
  int UnitBytes() const;

  void WriteStatus();
  void WriteTimerEnable(std::uint8_t value);
  std::uint8_t ReadInterruptControl() const;
  void WriteInterruptControl(std::uint8_t value);
  void WritePcmControl(std::uint8_t value);
  void WriteSampleSize(std::uint8_t value);
  // The card's side of its 8254: the counts its clock and gates give, and
  // the sound to hand over before the sample rate changes.
  std::uint16_t CurrentCount(int index) const override;
  void CounterWillChange(int index) override;
  void CountLoaded(int index, bool wasCounting) override;

  void PlaySlots(std::uint64_t slots);
  void RecordSlots(std::uint64_t slots);
  void CountTransfers(std::uint64_t units);
  // Room for `bytes` behind the samples that wait for the host.
  std::uint8_t* PlayedRoom(std::size_t bytes);
  // The next `count` samples in that room wait for the host too, in slot
  // order; each side keeps its last value.
  void TakeSamples(std::size_t count);
  void UpdateLine();
  void HandOver();

  Machine& machine_;
  DmaControllers& dma_;
  ProAudioSpectrumConfig config_;
  std::uint16_t portXor_;
  ProAudioSpectrumState powerOn_;

  Timer8254 timer_{*this};  // counter 0: sample-rate timer, counter 1: sample-buffer counter
  Timer8254::State timerPowerOn_{};
};

// Creates the card, maps its ports and adds it to the clock; null when the
// configuration says there is no card.
ProAudioSpectrum* InstallProAudioSpectrum(Machine& machine, DmaControllers& dma, const ProAudioSpectrumConfig& config);

}  // namespace platform
