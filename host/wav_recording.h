// --wav: what the card played, recorded as it plays (see WavWriter).
#pragma once
#include <string>

#include "host/run_output.h"
#include "host/wav_writer.h"

namespace host {

class WavRecording : public RunOutput {
 public:
  explicit WavRecording(std::string path);
  bool Ready() const override { return wav_.opened(); }
  void AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) override;
  void Finish(const RunEnd& end) override;

 private:
  WavWriter wav_;
};

}  // namespace host
