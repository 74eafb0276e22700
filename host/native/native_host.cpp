#include "host/native/native_host.h"

#include <iostream>
#include <memory>

#include "host/file_outputs.h"
#include "host/native/audio_out.h"
#include "host/native/console.h"

namespace host {

namespace {
// What the card plays, heard on the host's audio device.
class Speaker : public RunOutput {
 public:
  explicit Speaker(AudioOut& audio) : audio_(audio) {}
  void AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) override {
    audio_.Play(bytes, channels, framesPerSecond);
  }
  void Finish(const RunEnd& /*end*/) override { audio_.Drain(); }

 private:
  AudioOut& audio_;
};

// The sound device, opened once for all runs; it then paces the console.
void AddSpeaker(Session& session, LiveDevices& live) {
  if (!live.audioTried) {
    live.audioTried = true;
    auto audio = std::make_unique<AudioOut>();
    if (!audio->available()) {
      std::cerr << "tonvala: no audio device (" << audio->problem() << "); playing silently\n";
      return;
    }
    live.audio = std::move(audio);
    AudioOut* device = live.audio.get();
    live.pacer.SetClock([device] { return device->Clock(); });
    live.pacer.SetWait([device](std::chrono::nanoseconds step) { device->Wait(step); });
  }
  if (live.audio) session.Add<Speaker>(*live.audio);
}
}  // namespace

void SetUpNativeSession(Session& session, platform::Machine& machine, const HostOptions& options,
                        const platform::PcDevices& devices, LiveDevices& live, PlayWindow& play,
                        const SongStatus& status) {
  session.SetPlayWindow(play);
  AddScreenFiles(session, machine, options);
  Console& console = session.Add<Console>(machine, options, devices.keyboard, live, play, status);
  session.SetPacing(console);
  AddRecordings(session, machine, options);
  if (console.realTime() && options.audio) AddSpeaker(session, live);
  AddReport(session, machine, options);
  if (options.timeLimit) session.EndAt(platform::SecondsToTicks(*options.timeLimit));
}

}  // namespace host
