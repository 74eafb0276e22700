/*
 * Encodes the card's sound into a FLAC file while it plays. The constructor sets library_ only
 * when both library and file are usable, and AudioPlayed and Finish do nothing while it is null.
 * The encoder is made at the first sound, which brings the channels and rate, or in Finish when
 * nothing played. The first failure is reported and sets failed_, which stops further encoding.
 */
#include "host/outputs/flac_recording.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/outputs/wav_recording.h"
#include "host/run/nearest.h"

namespace host {

FlacRecording::FlacRecording(std::string path, const platform::Machine& machine, std::uint32_t installedRate,
                             const SoundFileLibrary* library)
    : path_(std::move(path)), machine_(machine), installedRate_(installedRate) {
  if (!library || !library->open) {
    Say("no FLAC library" + (library ? " (" + library->problem + ")" : std::string()));
    return;
  }
  file_ = OutputFile::Open(path_);
  if (!file_.ok()) {
    Say(std::strerror(file_.error()));
    return;
  }
  library_ = library;
}

// Said through stdio, as the other outputs that a page may write.
void FlacRecording::Say(const std::string& why) const {
  std::fprintf(stderr, "tonvala: cannot write %s: %s\n", path_.c_str(), why.c_str());
}

void FlacRecording::Fail(const std::string& why) {
  if (failed_) return;
  Say(why);
  failed_ = true;
}

void FlacRecording::Start(int channels, double framesPerSecond) {
  encoder_ = library_->open(file_.fd(), channels, static_cast<std::uint32_t>(Nearest(framesPerSecond)));
  if (!encoder_->error().empty()) Fail(encoder_->error());
}

void FlacRecording::AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) {
  if (!library_ || failed_) return;
  if (!encoder_) Start(channels, framesPerSecond);
  // Start may have just failed, so failed_ is tested again before writing.
  if (!failed_ && !encoder_->Write(bytes)) Fail(encoder_->error());
}

void FlacRecording::Finish(const RunEnd& /*end*/) {
  if (!library_) return;
  if (!encoder_ && !failed_) Start(PROGRAM_CHANNELS, RecordingRate(machine_, installedRate_));
  // When failed_ is false the encoder exists, made either earlier or by the line above.
  if (!failed_ && !encoder_->Finish()) Fail(encoder_->error());
  // The encoder was given the file's descriptor, so it goes before the file is closed.
  encoder_.reset();
  if (!file_.Close() && !failed_) Fail(std::strerror(errno));
}

}  // namespace host
