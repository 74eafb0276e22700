#include "host/wav_recording.h"

#include <iostream>

namespace host {

WavRecording::WavRecording(std::string path) : wav_(std::move(path)) {
  if (!wav_.ok()) std::cerr << "tonvala: " << wav_.error() << "\n";
}

void WavRecording::AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) {
  wav_.Write(bytes, channels, framesPerSecond);
}

void WavRecording::Finish(const RunEnd& /*end*/) {
  // A write that failed during the run is said once, here.
  wav_.Close();
  if (!wav_.ok()) std::cerr << "tonvala: " << wav_.error() << "\n";
}

}  // namespace host
