#include "platform/pro_audio_spectrum.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/dma8237.h"
#include "platform/host_link.h"

namespace platform {

namespace {
constexpr std::uint64_t SLOTS_PER_CHUNK = 0x10000;  // bounds the audio held between hand-overs

std::string Fixed3(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}
}  // namespace

// The XOR moves the ports together: base 288h gives 288h ^ 388h = 100h, so PCM control moves from
// 0F8Ah to 0E8Ah.
ProAudioSpectrum::ProAudioSpectrum(Machine& machine, DmaControllers& dma, const ProAudioSpectrumConfig& config)
    : machine_(machine), dma_(dma), config_(config), portXor_(static_cast<std::uint16_t>(config.base ^ DEFAULT_BASE)) {}

void ProAudioSpectrum::MapPort(Ports& ports, std::uint16_t defaultPort, Ports::Reader reader, Ports::Writer writer) {
  ports.Map(Port(defaultPort), std::move(reader), std::move(writer));
}

void ProAudioSpectrum::AttachPorts(Ports& ports) {
  MapPort(ports, INTERRUPT_STATUS, [this] { return status_; }, [this](std::uint8_t) { WriteStatus(); });
  MapPort(ports, TIMER_ENABLE, [this] { return timerEnable_; }, [this](std::uint8_t v) { WriteTimerEnable(v); });
  MapPort(ports, INTERRUPT_CONTROL, [this] { return ReadInterruptControl(); },
          [this](std::uint8_t v) { WriteInterruptControl(v); });
  MapPort(ports, PCM_CONTROL, [this] { return pcmControl_; }, [this](std::uint8_t v) { WritePcmControl(v); });
  MapPort(ports, SAMPLE_RATE_TIMER, [this] { return timer_.ReadCount(0); },
          [this](std::uint8_t v) { timer_.WriteCount(0, v); });
  MapPort(ports, SAMPLE_BUFFER_COUNTER, [this] { return timer_.ReadCount(1); },
          [this](std::uint8_t v) { timer_.WriteCount(1, v); });
  // The control word register of an 8254 cannot be read.
  MapPort(ports, TIMER_CONTROL, [] { return std::uint8_t{0xFF}; }, [this](std::uint8_t v) { timer_.WriteControl(v); });
  if (config_.version == 0) return;  // the first hardware version has neither of the following
  MapPort(ports, SAMPLE_SIZE, [this] { return sampleSize_; }, [this](std::uint8_t v) { WriteSampleSize(v); });
  // Each reader keeps its own copy of the byte, because it is called long after this function has
  // returned.
  const auto fixed = [](std::uint8_t value) { return [value] { return value; }; };
  const auto ignore = [](std::uint8_t) {};
  MapPort(ports, FEATURE_7F89, fixed(config_.port7F89), ignore);
  MapPort(ports, FEATURE_FF8B, fixed(config_.portFF8B), ignore);
  MapPort(ports, FEATURE_FF88, fixed(config_.portFF88), ignore);
  MapPort(ports, FEATURE_EF8B, fixed(config_.portEF8B), ignore);
  MapPort(ports, FEATURE_F788, fixed(config_.portF788), ignore);
}

Tick ProAudioSpectrum::Now() const { return machine_.clock.now(); }

bool ProAudioSpectrum::SampleClockRunning() const {
  // A one-shot mode gives no steady sample clock: the card then has no slots.
  return (timerEnable_ & ENABLE_RATE_TIMER) && timer_.counter(0).loaded && timer_.counter(0).Periodic();
}

// A one-shot count that has run out sets counterDone_ and stays stopped until a newly loaded count
// or a rising gate clears it.
bool ProAudioSpectrum::BufferCounterCounting() const {
  return (timerEnable_ & ENABLE_BUFFER_COUNTER) && timer_.counter(1).loaded && !counterDone_;
}

int ProAudioSpectrum::SampleBytes() const { return (config_.version != 0 && (sampleSize_ & SAMPLE_SIZE_MASK)) ? 2 : 1; }

int ProAudioSpectrum::UnitBytes() const { return DmaControllers::UnitBytes(config_.dma); }

// In stereo a frame takes two slots, so a divisor of 100 gives PIT_HZ / 100 frames per second in
// mono and PIT_HZ / 200 in stereo.
double ProAudioSpectrum::FrameRate() const {
  return static_cast<double>(PIT_HZ) / static_cast<double>(timer_.counter(0).count) / (Stereo() ? 2.0 : 1.0);
}

// --- registers -------------------------------------------------------------

void ProAudioSpectrum::WriteStatus() {
  // Any value acknowledges: every latched status bit is cleared.
  status_ = 0;
  // With the status cleared the line drops, and only then can the next latched bit make the rising
  // edge that requests another interrupt.
  UpdateLine();
}

void ProAudioSpectrum::WriteTimerEnable(std::uint8_t value) {
  HandOver();
  // Only bits going from 0 to 1 restart a counter. Going from 40h to C0h gives rising = 80h: the
  // buffer counter reloads while the sample clock keeps its phase.
  const auto rising = static_cast<std::uint8_t>(value & ~timerEnable_);
  timerEnable_ = value;
  // A rising gate restarts a rate generator or square wave with its full count.
  if (rising & ENABLE_RATE_TIMER) nextSlot_ = Now() + timer_.counter(0).count;
  if (rising & ENABLE_BUFFER_COUNTER) {
    toZero_ = timer_.counter(1).count;
    counterDone_ = false;
  }
}

std::uint8_t ProAudioSpectrum::ReadInterruptControl() const {
  switch (config_.interruptControl) {
    case InterruptControlKind::ReadsFF:
      return 0xFF;
    case InterruptControlKind::TopBitsFollowWrites:
      return interruptControl_;
    case InterruptControlKind::Card:
      break;
  }
  // With version 1, a register last written as 0Ch reads back as 2Ch.
  return static_cast<std::uint8_t>((interruptControl_ & 0x1F) | (config_.version << 5));
}

void ProAudioSpectrum::WriteInterruptControl(std::uint8_t value) {
  interruptControl_ = config_.interruptControl == InterruptControlKind::Card ? static_cast<std::uint8_t>(value & 0x1F)
                                                                              : value;
  // Enabling a source whose status bit is already latched raises the IRQ here at once, without
  // waiting for a new event.
  UpdateLine();
}

void ProAudioSpectrum::WritePcmControl(std::uint8_t value) {
  HandOver();
  const std::uint8_t old = pcmControl_;
  pcmControl_ = value;
  const bool restarted = (value & PCM_ENABLE) && !(old & PCM_ENABLE);
  if (restarted || ((value ^ old) & (PCM_MONO | PCM_OUTPUT))) {
    // A new start or format begins with an empty holding register and a left
    // slot; half a frame still waiting for the host is dropped with the old format.
    heldCount_ = 0;
    side_ = 0;
    waiting_ = 0;
  }
}

void ProAudioSpectrum::WriteSampleSize(std::uint8_t value) {
  HandOver();
  // The held byte belongs to the old sample layout, so a change in the size bits drops it. Samples
  // in played_ are already 8-bit and stay valid.
  if ((value ^ sampleSize_) & SAMPLE_SIZE_MASK) heldCount_ = 0;
  sampleSize_ = value;
}

// --- the 8254 ---------------------------------------------------------------

std::uint16_t ProAudioSpectrum::CurrentCount(int index) const {
  // The remaining count is derived from the distance to the next slot, so nothing has to be
  // decremented per tick. A full count of 10000h reads as 0 after the cast, as on a 16-bit
  // counter.
  if (index == 0 && SampleClockRunning()) return static_cast<std::uint16_t>(nextSlot_ - Now());
  if (index == 1) return static_cast<std::uint16_t>(toZero_);
  return static_cast<std::uint16_t>(timer_.counter(index).count);
}

void ProAudioSpectrum::CounterWillChange(int index) {
  // Sound played so far goes to the host at the rate it was played at.
  if (index == 0) HandOver();
}

void ProAudioSpectrum::CountLoaded(int index, bool wasCounting) {
  const Timer8254::Counter& c = timer_.counter(index);
  if (index == 0 && !wasCounting) nextSlot_ = Now() + c.count;
  // A rate generator takes a new count at its next reload; after a control
  // word, or in a one-shot mode, the count starts at once.
  if (index == 1 && (!wasCounting || !c.Periodic())) {
    toZero_ = c.count;
    counterDone_ = false;
  }
  // In a periodic mode the running slot ends on the old period and the new
  // one applies from there on: nextSlot_ stays.
}

// --- playing ---------------------------------------------------------------

Tick ProAudioSpectrum::NextEvent() const {
  if (!SampleClockRunning()) return NEVER;
  Tick next = NEVER;
  if ((interruptControl_ & STATUS_RATE_TIMER) && !(status_ & STATUS_RATE_TIMER)) next = nextSlot_;
  const std::uint8_t transferring = PCM_ENABLE | PCM_DMA_REQUESTS;
  if ((pcmControl_ & transferring) != transferring || !BufferCounterCounting()) return next;
  // DMA directions are named from the memory's side: playing reads memory, recording writes it.
  const auto direction = Output() ? DmaControllers::Direction::Read : DmaControllers::Direction::Write;
  const std::uint64_t k = toZero_;
  // The channel runs out before the counter reaches zero, so no buffer interrupt can be foretold
  // with the present programming.
  if (dma_.UnitsAvailable(config_.dma, direction) < k) return next;
  // The slot (counted from 1) in which the k-th transfer from now happens.
  const std::uint64_t w = static_cast<std::uint64_t>(UnitBytes());
  const std::uint64_t b = static_cast<std::uint64_t>(SampleBytes());
  const auto held = static_cast<std::uint64_t>(heldCount_);
  // Playing fetches a unit when the held bytes run short, recording sends one when it is full.
  // With a word channel, byte samples, one byte held and k = 3, playing gives (2 * 2 + 1) / 1 + 1
  // = slot 6, and recording (3 * 2 - 1) / 1 = slot 5. This has to agree with the rounding in
  // PlaySlots and RecordSlots, or the interrupt comes at the wrong tick.
  const std::uint64_t slot = Output() ? ((k - 1) * w + held) / b + 1 : (k * w - held + b - 1) / b;
  return std::min(next, nextSlot_ + (slot - 1) * timer_.counter(0).count);
}

void ProAudioSpectrum::AdvanceTo(Tick now) {
  if (!SampleClockRunning() || now < nextSlot_) return;
  const std::uint64_t period = timer_.counter(0).count;
  // The slot at nextSlot_ itself counts, hence the + 1. With nextSlot_ = 100, period 10 and now =
  // 125, the slots at 100, 110 and 120 are due and nextSlot_ becomes 130.
  std::uint64_t slots = (now - nextSlot_) / period + 1;
  nextSlot_ += slots * period;
  status_ |= STATUS_RATE_TIMER;  // the rate timer's output has completed periods
  UpdateLine();
  // The rate timer latches its status even with PCM operation off; the slots then pass without
  // samples or underruns.
  if (!(pcmControl_ & PCM_ENABLE)) return;
  while (slots > 0) {
    const std::uint64_t chunk = std::min(slots, SLOTS_PER_CHUNK);
    if (Output()) {
      PlaySlots(chunk);
    } else {
      RecordSlots(chunk);
    }
    HandOver();
    slots -= chunk;
  }
}

void ProAudioSpectrum::PlaySlots(std::uint64_t slots) {
  const std::size_t b = static_cast<std::size_t>(SampleBytes());
  const std::size_t w = static_cast<std::size_t>(UnitBytes());
  const std::size_t held = static_cast<std::size_t>(heldCount_);
  const std::size_t need = static_cast<std::size_t>(slots) * b - std::min(held, static_cast<std::size_t>(slots) * b);
  // The bytes held over from the last run, then this run's transfers, land
  // straight where the host takes the samples from.
  std::size_t available = held;
  const std::size_t want = (pcmControl_ & PCM_DMA_REQUESTS) && need > 0 ? (need + w - 1) / w * w : 0;
  std::uint8_t* room = PlayedRoom(held + want);
  std::copy_n(held_.begin(), held, room);
  if (want > 0) {
    const std::size_t got = dma_.Read(config_.dma, std::span<std::uint8_t>(room + held, want));
    available += got;
    CountTransfers(got / w);
  }
  const std::size_t withData = std::min(static_cast<std::size_t>(slots), available / b);
  // A word sample goes to the host as its high byte, made unsigned (in place:
  // the bytes after the last whole sample stay where they are).
  if (b == 2) {
    for (std::size_t i = 0; i < withData; ++i) room[i] = static_cast<std::uint8_t>(room[2 * i + 1] ^ 0x80);
  }
  heldCount_ = static_cast<int>(available - withData * b);
  std::copy_n(room + withData * b, heldCount_, held_.begin());
  TakeSamples(withData);
  const std::uint64_t missing = slots - withData;
  underruns_ += missing;
  if (missing == 0) return;
  // Each converter holds its last value: in stereo the run alternates the two.
  const std::uint8_t first = last_[static_cast<std::size_t>(side_)];
  const std::uint8_t second = Stereo() ? last_[static_cast<std::size_t>(side_ ^ 1)] : first;
  const auto count = static_cast<std::size_t>(missing);
  room = PlayedRoom(count);
  for (std::size_t i = 0; i < count; ++i) room[i] = (i & 1) ? second : first;
  TakeSamples(count);
}

void ProAudioSpectrum::RecordSlots(std::uint64_t slots) {
  const std::size_t b = static_cast<std::size_t>(SampleBytes());
  const std::size_t w = static_cast<std::size_t>(UnitBytes());
  // The input converters hear silence: 80h as 8-bit, zero as 16-bit samples.
  const std::size_t captured = static_cast<std::size_t>(heldCount_) + static_cast<std::size_t>(slots) * b;
  // One byte waiting plus four byte slots makes 5 bytes: a word channel gets 2 units and one byte
  // waits. Only the number of waiting bytes is kept, since their content is silence anyway.
  const std::size_t units = captured / w;
  if ((pcmControl_ & PCM_DMA_REQUESTS) && units > 0) {
    fetched_.assign(units * w, b == 1 ? 0x80 : 0x00);
    CountTransfers(dma_.Write(config_.dma, fetched_) / w);
  }
  // What the channel did not take is lost; a partial unit waits for the next slot.
  heldCount_ = static_cast<int>(captured - units * w);
}

std::uint8_t* ProAudioSpectrum::PlayedRoom(std::size_t bytes) {
  if (played_.size() < waiting_ + bytes) played_.resize(waiting_ + bytes);
  return played_.data() + waiting_;
}

void ProAudioSpectrum::TakeSamples(std::size_t count) {
  if (count == 0) return;
  const std::uint8_t* values = played_.data() + waiting_;
  waiting_ += count;
  samplesPlayed_ += count;
  if (!Stereo()) {
    last_[static_cast<std::size_t>(side_)] = values[count - 1];
    return;
  }
  // The last sample lands on side_ when count is odd, on the other side when even.
  const std::size_t lastSide = static_cast<std::size_t>(side_) ^ ((count - 1) & 1);
  last_[lastSide] = values[count - 1];
  if (count >= 2) last_[lastSide ^ 1] = values[count - 2];
  side_ ^= static_cast<int>(count & 1);
}

void ProAudioSpectrum::CountTransfers(std::uint64_t units) {
  transfers_ += units;
  if (!BufferCounterCounting()) return;
  bool zero = false;
  // One batch can pass zero several times. With 3 left, a periodic count of 4 and 12 units, the
  // steps 3, 4 and 4 give three zeros, and the last unit leaves toZero_ at 3. The status bit is
  // still latched just once for the batch.
  while (units > 0 && !counterDone_) {
    if (units < toZero_) {
      toZero_ -= static_cast<std::uint32_t>(units);
      break;
    }
    units -= toZero_;
    zero = true;
    ++counterZeros_;
    toZero_ = timer_.counter(1).count;
    // A one-shot count ends the loop here; the remaining units were transferred but are not
    // counted down.
    if (!timer_.counter(1).Periodic()) counterDone_ = true;
  }
  if (zero) {
    status_ |= STATUS_BUFFER_COUNTER;
    UpdateLine();
  }
}

// Has to run after each change to status_ or interruptControl_. line_ remembers the previous
// level, so a second status bit latched while the line is high makes no new request.
void ProAudioSpectrum::UpdateLine() {
  const bool high = (status_ & interruptControl_ & (STATUS_RATE_TIMER | STATUS_BUFFER_COUNTER)) != 0;
  if (high && !line_) {
    machine_.pics.RaiseIrq(config_.irq);
    ++irqsRaised_;
  }
  line_ = high;
}

void ProAudioSpectrum::HandOver() {
  const std::size_t channels = Stereo() ? 2 : 1;
  const std::size_t whole = waiting_ / channels * channels;
  if (whole == 0) return;
  if (machine_.host) {
    machine_.host->AudioPlayed(std::span<const std::uint8_t>(played_.data(), whole), static_cast<int>(channels),
                               FrameRate());
  }
  framesHandedOver_ += whole / channels;
  // Half a frame waits for its other half.
  std::copy(played_.begin() + static_cast<std::ptrdiff_t>(whole), played_.begin() + static_cast<std::ptrdiff_t>(waiting_),
            played_.begin());
  waiting_ -= whole;
}

// The totals are part of the state record, so Restart puts them back too. Samples count as soon as
// they are appended, frames only once handed over, so half a frame still waiting shows in the
// first figure alone.
void ProAudioSpectrum::Report(ReportLines& lines) const {
  lines.emplace_back("pcm_card_base", std::to_string(config_.base));
  lines.emplace_back("pcm_card_irqs", std::to_string(irqsRaised_));
  lines.emplace_back("pcm_card_counter_zeros", std::to_string(counterZeros_));
  lines.emplace_back("pcm_card_transfers", std::to_string(transfers_));
  lines.emplace_back("pcm_card_samples_played", std::to_string(samplesPlayed_));
  lines.emplace_back("pcm_card_underrun_samples", std::to_string(underruns_));
  lines.emplace_back("pcm_card_frames_played", std::to_string(framesHandedOver_));
  lines.emplace_back("pcm_card_rate_divisor", std::to_string(timer_.counter(0).count));
  lines.emplace_back("pcm_card_buffer_count", std::to_string(timer_.counter(1).count));
  lines.emplace_back("pcm_card_frame_rate", Fixed3(FrameRate()));
  lines.emplace_back("pcm_card_channels", Stereo() ? "2" : "1");
  lines.emplace_back("pcm_card_pcm_control", std::to_string(pcmControl_));
  lines.emplace_back("pcm_card_interrupt_control", std::to_string(interruptControl_));
}

ProAudioSpectrum* InstallProAudioSpectrum(Machine& machine, DmaControllers& dma, const ProAudioSpectrumConfig& config) {
  if (!config.present) return nullptr;
  // The checks come before AddDevice, so a bad value throws with the machine unchanged; an absent
  // card is not checked at all.
  if (config.irq < 0 || config.irq > 15) throw std::invalid_argument("sound card IRQ must be 0-15");
  if (config.dma < 0 || config.dma > 7) throw std::invalid_argument("sound card DMA channel must be 0-7");
  // The version has to fit into bits 5-7 of the interrupt control register.
  if (config.version > 7) throw std::invalid_argument("sound card version must be 0-7");
  auto& card = machine.AddDevice<ProAudioSpectrum>(machine, dma, config);
  card.AttachPorts(machine.ports);
  machine.clock.Add(&card);
  return &card;
}

}  // namespace platform
