// Reads a video file back through FFmpeg's libraries, for tests of what the
// program filmed: its streams, every frame counted, one frame's picture and
// all of its sound.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct DecodedStream {
  std::string codec;  // empty when the file has no such stream
  std::string format;  // pixel or sample format
  int width = 0;
  int height = 0;
  int sampleRate = 0;
  int channels = 0;
};

struct DecodedVideo {
  bool opened = false;
  int errors = 0;  // packets or frames the decoders refused
  DecodedStream video;
  DecodedStream audio;
  double framesPerSecond = 0;
  std::int64_t frames = 0;
  // Pictures that stand alone, where a player can start after a seek.
  std::int64_t keyFrames = 0;
  // The file's own metadata.
  std::string title;
  std::string comment;
  // The frame shown at the time asked for, 0x00RRGGBB row after row.
  std::vector<std::uint32_t> picture;
  // The sound as 16-bit samples, channels interleaved, and when it starts.
  std::vector<std::int16_t> samples;
  double soundStartSeconds = 0;
};

// `pictureAt` < 0: no picture is kept.
DecodedVideo DecodeVideo(const std::string& path, double pictureAt = -1);

}  // namespace testing_support
