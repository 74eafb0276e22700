#include "host/outputs/flac_recording.h"

#include <cmath>
#include <cstring>
#include <iostream>

#include "host/outputs/wav_recording.h"

namespace host {

FlacRecording::FlacRecording(std::string path, const platform::Machine& machine, std::uint32_t installedRate,
                             const SoundFileLibrary* library)
    : path_(std::move(path)), machine_(machine), installedRate_(installedRate) {
  if (!library || !library->open) {
    std::cerr << "tonvala: cannot write " << path_ << ": no FLAC library"
              << (library ? " (" + library->problem + ")" : std::string()) << "\n";
    return;
  }
  file_ = OutputFile::Open(path_);
  if (!file_.ok()) {
    std::cerr << "tonvala: cannot write " << path_ << ": " << std::strerror(file_.error()) << "\n";
    return;
  }
  library_ = library;
}

void FlacRecording::Fail(const std::string& why) {
  if (failed_) return;
  std::cerr << "tonvala: cannot write " << path_ << ": " << why << "\n";
  failed_ = true;
}

void FlacRecording::Start(int channels, double framesPerSecond) {
  encoder_ = library_->open(file_.fd(), channels, static_cast<std::uint32_t>(std::lround(framesPerSecond)));
  if (!encoder_->error().empty()) Fail(encoder_->error());
}

void FlacRecording::AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) {
  if (!library_ || failed_) return;
  if (!encoder_) Start(channels, framesPerSecond);
  if (!failed_ && !encoder_->Write(bytes)) Fail(encoder_->error());
}

void FlacRecording::Finish(const RunEnd& /*end*/) {
  if (!library_) return;
  if (!encoder_ && !failed_) Start(PROGRAM_CHANNELS, RecordingRate(machine_, installedRate_));
  if (!failed_ && !encoder_->Finish()) Fail(encoder_->error());
  encoder_.reset();
  if (!file_.Close() && !failed_) Fail(std::strerror(errno));
}

}  // namespace host
