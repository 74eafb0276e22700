#include "host/outputs/wav_recording.h"

#include <cstdio>

#include "platform/pro_audio_spectrum.h"

namespace host {

double RecordingRate(const platform::Machine& machine, std::uint32_t installedRate) {
  for (const auto& device : machine.devices()) {
    const auto* card = dynamic_cast<const platform::ProAudioSpectrum*>(device.get());
    if (card && card->rateDivisorSet()) return card->FrameRate();
  }
  return installedRate;
}

WavRecording::WavRecording(std::string path, const platform::Machine& machine, std::uint32_t installedRate)
    : wav_(std::move(path)), machine_(machine), installedRate_(installedRate) {
  SayFailureOnce();
}

void WavRecording::SayFailureOnce() {
  if (wav_.ok() || said_) return;
  // Said through stdio: the page records WAV files too, and should not carry
  // the stream library for this one line.
  std::fprintf(stderr, "tonvala: %s\n", wav_.error().c_str());
  said_ = true;
}

void WavRecording::AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) {
  wav_.Write(bytes, channels, framesPerSecond);
}

void WavRecording::Finish(const RunEnd& /*end*/) {
  wav_.SetFormat(PROGRAM_CHANNELS, RecordingRate(machine_, installedRate_));
  // A write that failed during the run is said here.
  wav_.Close();
  SayFailureOnce();
}

}  // namespace host
