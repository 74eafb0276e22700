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
  // The pictures keep the screen's own pixels and the sound the card's own
  // rate, so the file holds exactly what the machine made.
  bool lossless;
  // Encoder settings chosen to write many times faster than real time.
  const char* videoSettings;
  const char* audioSettings;
  const char* muxerSettings;
  // Seconds of pictures in a stretch that an encoder of its own makes,
  // starting with a picture that stands alone, for a codec without
  // threads: stretches are encoded side by side. 0: one encoder makes the
  // whole film.
  int stretchSeconds = 0;
};

inline constexpr VideoFormat VIDEO_FORMATS[] = {
    // Motion blocks of palette indices, each block coded as its difference
    // from the block of the picture before: a picture that barely changes
    // costs a few hundred bytes. The search for moved blocks looks one
    // pixel around, as the screen's windows stay where they are, and zlib
    // at its middle level gets nearly all of the ninth's size at a third of
    // its time. Each second's stretch starts with a picture that stands
    // alone, for seeking. The muxer's
    // CRC32 of every cluster would be one more pass over every byte, on the
    // one thread that writes the file.
    {".mkv", "matroska", "zmbv", "flac", true, "me_range=1:compression_level=6", "", "write_crc32=0", 1},
    // Fragments of at most a second, each with its own index, behind an
    // index of the streams at the front: a player starts before the file
    // has all arrived, and a file cut short plays up to its last fragment,
    // each of which goes to the file as soon as it is made.
    {".mp4", "mp4", "libx264", "aac", false, "preset=ultrafast:crf=20", "b=192000:aac_coder=fast",
     "movflags=+frag_keyframe+empty_moov+default_base_moof:frag_duration=1000000:flush_packets=1"},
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
