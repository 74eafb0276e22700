// What a video recording films into, and how a host reaches the writer: the
// native programs load it with FFmpeg's libraries only when a run asks for a
// video, so that every other run starts without them.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "host/screen/screen_image.h"

namespace host {

// What a film is made of besides its file name.
struct VideoFilm {
  static constexpr int SCREEN_WIDTH = 640;
  static constexpr int SCREEN_HEIGHT = 480;
  int framesPerSecond = 60;
  bool withAudio = true;
  // The frame; the screen sits in its middle, scaled by the largest whole
  // number that fits, on black.
  int width = SCREEN_WIDTH;
  int height = SCREEN_HEIGHT;
  // For the file's metadata, in UTF-8.
  std::string title;
  std::string fileName;
};

// An open video file (see VideoWriter).
class VideoSink {
 public:
  virtual ~VideoSink() = default;
  virtual bool opened() const = 0;
  virtual bool ok() const = 0;
  virtual const std::string& error() const = 0;
  virtual void AddFrame(ScreenImage image) = 0;
  virtual void RepeatFrame() = 0;
  virtual void AddAudio(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond,
                        double startSeconds) = 0;
  virtual void Close() = 0;
};

struct VideoLibrary {
  // Why this file cannot be written, in one line; empty when it can.
  std::function<std::string(const std::string& path)> refusal;
  std::function<std::unique_ptr<VideoSink>(const std::string& path, const VideoFilm& film)> open;
};

}  // namespace host
