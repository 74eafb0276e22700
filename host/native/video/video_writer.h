// Writes a video file of the screen and the card's sound through FFmpeg's
// libraries. The extension picks container and codecs: .mkv is lossless
// (FFV1 and FLAC at the card's own rate), .mp4 holds H.264 and AAC, .webm VP9
// and Opus. Every frame is one 640x480 picture; a smaller screen sits in its
// middle on black.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/screen/screen_image.h"

namespace host {

class VideoWriter {
 public:
  static constexpr int WIDTH = 640;
  static constexpr int HEIGHT = 480;

  // Why the libraries cannot write this format, in one line; empty when
  // they can.
  static std::string Refusal(const std::string& path);

  // Opens the file; `withAudio` asks for a sound stream, whose rate and
  // channels the first AddAudio call fixes.
  VideoWriter(const std::string& path, int framesPerSecond, bool withAudio);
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
