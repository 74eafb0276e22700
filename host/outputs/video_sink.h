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
  std::function<std::unique_ptr<VideoSink>(const std::string& path, int framesPerSecond, bool withAudio)> open;
};

}  // namespace host
