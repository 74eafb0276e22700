// Writes a video file of the screen and the card's sound through FFmpeg's
// libraries. The extension picks container and codecs: .mkv is lossless
// (motion blocks of palette indices, and FLAC at the card's own rate), .mp4 holds
// H.264 and AAC in fragments, .webm VP9 and Opus. Every frame is one picture
// of the film's size (VideoFilm): the screen in its middle, scaled by a whole
// number, on black.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/screen/screen_image.h"
#include "host/outputs/video_sink.h"

namespace host {

class VideoWriter {
 public:
  // Why the libraries cannot write this format, in one line; empty when
  // they can.
  static std::string Refusal(const std::string& path);

  // Opens the file; `film.withAudio` asks for a sound stream, whose rate
  // and channels the first AddAudio call fixes.
  VideoWriter(const std::string& path, const VideoFilm& film);
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  bool opened() const;
  bool ok() const;
  const std::string& error() const;

  // Appends the next frame. The encoding goes on beside the caller; a
  // failure shows in ok() a little later, and at the latest after Close.
  void AddFrame(ScreenImage image);
  // Appends the next frame as a copy of the one before.
  void RepeatFrame();
  // Appends sound as the card played it, 8-bit unsigned; the first call
  // says when its first frame sounded.
  void AddAudio(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond, double startSeconds);
  // Drains the encoders and finishes the file so that it plays.
  void Close();

 private:
  struct Output;
  std::unique_ptr<Output> out_;
};

}  // namespace host
