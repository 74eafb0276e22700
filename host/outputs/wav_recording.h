// --wav: what the card played, recorded as it plays (see WavWriter). A run
// in which the card played nothing still leaves a valid file, at the rate
// the card is set to, or else at the program's installed rate.
#pragma once
#include <cstdint>
#include <string>

#include "host/run/run_output.h"
#include "host/outputs/wav_writer.h"
#include "platform/machine.h"

namespace host {

// The program always plays stereo.
inline constexpr int PROGRAM_CHANNELS = 2;

// The rate of a recording in which the card played nothing: the one the
// card is set to, or else the program's installed rate.
double RecordingRate(const platform::Machine& machine, std::uint32_t installedRate);

class WavRecording : public RunOutput {
 public:
  WavRecording(std::string path, const platform::Machine& machine, std::uint32_t installedRate);
  bool Ready() const override { return wav_.opened(); }
  void AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) override;
  void Finish(const RunEnd& end) override;
  bool WriteFailed() const override { return !wav_.ok(); }

 private:
  void SayFailureOnce();
  WavWriter wav_;
  const platform::Machine& machine_;
  std::uint32_t installedRate_;
  bool said_ = false;
};

}  // namespace host
