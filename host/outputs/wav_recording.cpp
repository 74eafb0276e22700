#include "host/outputs/wav_recording.h"

#include <cstdio>

#include "platform/pro_audio_spectrum.h"

namespace host {

namespace {
// The program always plays stereo.
constexpr int PROGRAM_CHANNELS = 2;
}  // namespace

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

double WavRecording::SilentRunRate() const {
  for (const auto& device : machine_.devices()) {
    const auto* card = dynamic_cast<const platform::ProAudioSpectrum*>(device.get());
    if (card && card->rateDivisorSet()) return card->FrameRate();
  }
  return installedRate_;
}

void WavRecording::Finish(const RunEnd& /*end*/) {
  wav_.SetFormat(PROGRAM_CHANNELS, SilentRunRate());
  // A write that failed during the run is said here.
  wav_.Close();
  SayFailureOnce();
}

}  // namespace host
