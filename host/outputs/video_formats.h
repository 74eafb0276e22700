// The video formats a file name picks by its extension: container, codecs
// and the encoder settings for each.
#pragma once
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace host {

struct VideoFormat {
  std::string_view extension;
  const char* muxer;
  const char* video;
  const char* audio;
  // Every frame stands alone and the sound keeps the card's own rate, so
  // the file holds exactly what the machine made.
  bool lossless;
  // Encoder settings chosen to write many times faster than real time.
  const char* videoSettings;
  const char* audioSettings;
  const char* muxerSettings;
};

inline constexpr VideoFormat VIDEO_FORMATS[] = {
    // The muxer's CRC32 of every cluster would be one more pass over every
    // byte, on the one thread that writes the file.
    {".mkv", "matroska", "ffv1", "flac", true, "level=3:coder=rice:context=0:slicecrc=0:slices=24:g=1", "",
     "write_crc32=0"},
    {".mp4", "mp4", "libx264", "aac", false, "preset=ultrafast:crf=20", "b=192000:aac_coder=fast", ""},
    {".webm", "webm", "libvpx-vp9", "libopus", false,
     "deadline=realtime:cpu-used=8:row-mt=1:tile-columns=1:crf=32:b=0:lag-in-frames=0", "b=128000", "write_crc32=0"},
};

// The format whose extension ends `path`, in any letter case; null for none.
inline const VideoFormat* VideoFormatFor(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const VideoFormat& f : VIDEO_FORMATS) {
    if (lower.size() > f.extension.size() && lower.ends_with(f.extension)) return &f;
  }
  return nullptr;
}

}  // namespace host
