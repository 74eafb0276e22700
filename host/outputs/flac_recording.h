// --flac: what the card played, encoded losslessly as it plays: the card's
// 8-bit samples and its rate (whole hertz, as in the WAV), so that its
// decoded samples are the WAV's bytes. A run in which the card played
// nothing leaves a valid, empty file at the rate a WAV would carry.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/outputs/output_open.h"
#include "host/run/run_output.h"
#include "host/outputs/sound_file_sink.h"
#include "platform/machine.h"

namespace host {

class FlacRecording : public RunOutput {
 public:
  // Without a library the file is refused at once, in one line.
  FlacRecording(std::string path, const platform::Machine& machine, std::uint32_t installedRate,
                const SoundFileLibrary* library);
  bool Ready() const override { return file_.ok() && library_; }
  void AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) override;
  void Finish(const RunEnd& end) override;
  bool WriteFailed() const override { return failed_; }

 private:
  void Start(int channels, double framesPerSecond);
  void Say(const std::string& why) const;
  void Fail(const std::string& why);
  std::string path_;
  const platform::Machine& machine_;
  std::uint32_t installedRate_;
  const SoundFileLibrary* library_ = nullptr;
  OutputFile file_;
  std::unique_ptr<SoundFileSink> encoder_;
  bool failed_ = false;
};

}  // namespace host
