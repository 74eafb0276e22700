// tonvala-pulse.so: real-time sound straight to a PulseAudio server. It links
// only the server's client library, so that a run playing through the server
// loads a tenth of what the window library brings in.
#include "host/native/library_entries.h"
#include "host/native/pulse/pulse_out.h"

namespace host {

namespace {
class SoundInPulse final : public SoundDevice {
 public:
  explicit SoundInPulse(std::unique_ptr<PulseOut> out) : out_(std::move(out)) {}
  void Play(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) override {
    out_->Play(bytes, channels, framesPerSecond);
  }
  platform::Tick Clock() override { return out_->Clock(); }
  // The server says when it needs sound; the pacer's step does not matter.
  void Wait(std::chrono::nanoseconds /*step*/) override { out_->Wait(); }
  void Pause(bool paused) override { out_->Pause(paused); }
  void Drain() override { out_->Drain(); }
  void Answer() override { out_->Answer(); }
  void KeepShort() override { out_->KeepShort(); }
  double Unheard() const override { return out_->Unheard(); }
  void ShowBy(std::chrono::steady_clock::time_point when) override { out_->ShowBy(when); }
  std::string Trouble() const override { return out_->trouble(); }

 private:
  std::unique_ptr<PulseOut> out_;
};

std::unique_ptr<SoundDevice> OpenSound(std::string& problem) {
  std::unique_ptr<PulseOut> out = PulseOut::Connect(problem);
  if (!out) return nullptr;
  return std::make_unique<SoundInPulse>(std::move(out));
}

constexpr PulseEntries ENTRIES{LIBRARY_INTERFACE, OpenSound};
}  // namespace

}  // namespace host

TONVALA_LIBRARY_ENTRY const host::PulseEntries* TonvalaPulseEntries() { return &host::ENTRIES; }
