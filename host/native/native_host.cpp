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
  explicit Speaker(std::unique_ptr<AudioOut> audio) : audio_(std::move(audio)) {}
  platform::Tick Clock() { return audio_->Clock(); }
  void Hold(bool held) { held ? audio_->Pause() : audio_->Resume(); }
  void AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) override {
    audio_->Play(bytes, channels, framesPerSecond);
  }
  void Finish(const RunEnd& /*end*/) override { audio_->Drain(); }

 private:
  std::unique_ptr<AudioOut> audio_;
};

// The sound device, when one opens; it then paces the console.
void AddSpeaker(Session& session, Console& console) {
  auto audio = std::make_unique<AudioOut>();
  if (!audio->available()) {
    std::cerr << "tonvala: no audio device (" << audio->problem() << "); playing silently\n";
    return;
  }
  Speaker& speaker = session.Add<Speaker>(std::move(audio));
  console.FollowClock([&speaker] { return speaker.Clock(); });
  console.HoldSoundWith([&speaker](bool held) { speaker.Hold(held); });
}
}  // namespace

void SetUpNativeSession(Session& session, platform::Machine& machine, const HostOptions& options,
                        const platform::PcDevices& devices) {
  AddScreenFiles(session, machine, options);
  Console& console = session.Add<Console>(machine, options, devices.keyboard);
  session.SetPacing(console);
  AddRecordings(session, machine, options);
  if (console.realTime() && options.audio) AddSpeaker(session, console);
  AddReport(session, machine, options);
  if (options.timeLimit) session.EndAt(platform::SecondsToTicks(*options.timeLimit));
}

}  // namespace host
