#include "host/native/native_host.h"

#include <iostream>
#include <memory>

#include "host/outputs/file_outputs.h"
#include "host/native/console.h"
#include "host/native/libraries.h"

namespace host {

namespace {
// What the card plays, heard on the host's audio device.
class Speaker : public RunOutput {
 public:
  Speaker(SoundDevice& audio, const LiveDevices& live) : audio_(audio), live_(live) {}
  void AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) override {
    audio_.Play(bytes, channels, framesPerSecond);
  }
  // A run that a host key ended goes on at once; one that ended by itself
  // is heard to its end.
  void Finish(const RunEnd& /*end*/) override {
    if (live_.after == LiveDevices::After::Nothing) audio_.Drain();
  }

 private:
  SoundDevice& audio_;
  const LiveDevices& live_;
};

// The sound device, opened once for all runs; it then paces the console.
void AddSpeaker(Session& session, LiveDevices& live) {
  if (!live.audioTried) {
    live.audioTried = true;
    std::string problem;
    live.audio = OpenSoundDevice(problem);
    if (!live.audio) {
      std::cerr << "tonvala: no audio device (" << problem << "); playing silently\n";
      return;
    }
    SoundDevice* device = live.audio.get();
    live.pacer.SetClock([device] { return device->Clock(); });
    live.pacer.SetWait([device](std::chrono::nanoseconds step) { device->Wait(step); });
  }
  if (live.audio) session.Add<Speaker>(*live.audio, live);
}
}  // namespace

void SetUpNativeSession(Session& session, platform::Machine& machine, const HostOptions& options,
                        const platform::PcDevices& devices, LiveDevices& live, PlayWindow& play,
                        const SongStatus& status, KeyReplay replay) {
  session.SetPlayWindow(play);
  const OutputLibraries libraries{LoadedVideoLibrary, LoadedFlacLibrary, LoadedPngLibrary};
  AddFileOutputs(session, machine, options, OutputStage::SCREEN_FILES, libraries);
  Console& console = session.Add<Console>(machine, options, devices.keyboard, live, play, status, std::move(replay));
  console.WatchWrites([&session] { return session.WriteFailed(); });
  session.SetPacing(console);
  AddFileOutputs(session, machine, options, OutputStage::RECORDINGS, libraries);
  if (console.realTime() && options.audio) AddSpeaker(session, live);
  AddFileOutputs(session, machine, options, OutputStage::REPORT, libraries);
  if (options.timeLimit) session.EndAt(platform::SecondsToTicks(*options.timeLimit));
}

}  // namespace host
