// What each loadable library hands the program: one table of plain functions
// behind one C name. The program and its libraries are built together; a
// library whose table has another layout is refused as broken.
#pragma once
#include <memory>
#include <string>

#include "host/native/library_folder_block.h"
#include "host/native/live_window.h"
#include "host/native/sound_device.h"
#include "host/outputs/sound_file_sink.h"
#include "host/outputs/video_sink.h"
#include "host/screen/screen_image.h"

namespace host {

// Raised with every change to the tables below or to the classes they make.
inline constexpr int LIBRARY_INTERFACE = 6;

inline constexpr const char* SDL_LIBRARY_ENTRY = "TonvalaSdlEntries";
inline constexpr const char* PULSE_LIBRARY_ENTRY = "TonvalaPulseEntries";
inline constexpr const char* VIDEO_LIBRARY_ENTRY = "TonvalaVideoEntries";
inline constexpr const char* FLAC_LIBRARY_FILE = "tonvala-flac.so";
inline constexpr const char* FLAC_LIBRARY_ENTRY = "TonvalaFlacEntries";
inline constexpr const char* PNG_LIBRARY_FILE = "tonvala-png.so";
inline constexpr const char* PNG_LIBRARY_ENTRY = "TonvalaPngEntries";

struct SdlEntries {
  int interface = LIBRARY_INTERFACE;
  // Null, and why in `problem`, when there is no display or no device.
  std::unique_ptr<ScreenWindow> (*openWindow)(std::string& problem);
  std::unique_ptr<SoundDevice> (*openSound)(std::string& problem);
};

// The sound server's client alone: a run that plays through the server
// needs none of SDL's libraries.
struct PulseEntries {
  int interface = LIBRARY_INTERFACE;
  std::unique_ptr<SoundDevice> (*openSound)(std::string& problem);
};

struct VideoEntries {
  int interface = LIBRARY_INTERFACE;
  std::string (*refusal)(const std::string& path);
  std::unique_ptr<VideoSink> (*open)(const std::string& path, const VideoFilm& film);
};

// The FLAC encoder, the program's only tie to libFLAC.
struct FlacEntries {
  int interface = LIBRARY_INTERFACE;
  std::unique_ptr<SoundFileSink> (*open)(int fd, int channels, std::uint32_t rate);
};

// The PNG writer, the program's only tie to libpng and zlib: writes the
// picture to `fd` and closes it; empty, or what went wrong.
struct PngEntries {
  int interface = LIBRARY_INTERFACE;
  std::string (*write)(int fd, const ScreenImage& image);
};

}  // namespace host

// Each library defines its entry; the program finds it by name.
#define TONVALA_LIBRARY_ENTRY extern "C" __attribute__((visibility("default")))
