// The program's ties to SDL (the window, the sound device) and to FFmpeg's
// libraries (videos) sit in libraries of its own beside the program, loaded the first
// time a run wants one, so that a run that writes only files starts without
// either. A library that is missing or does not load counts as the library
// being absent: no window, no sound device, videos refused.
#pragma once
#include <memory>
#include <string>

#include "host/native/live_window.h"
#include "host/native/sound_device.h"
#include "host/outputs/png_writer.h"
#include "host/outputs/sound_file_sink.h"
#include "host/outputs/video_sink.h"

namespace host {

// Null, with why in `problem`, when there is none to open.
std::unique_ptr<ScreenWindow> OpenScreenWindow(std::string& problem);
std::unique_ptr<SoundDevice> OpenSoundDevice(std::string& problem);
// The video writer, or one that refuses every file with why it is absent.
const VideoLibrary* LoadedVideoLibrary();
// The FLAC encoder, or one with why it is absent.
const SoundFileLibrary* LoadedFlacLibrary();
// The PNG writer, or one with why it is absent.
const PictureFileLibrary* LoadedPngLibrary();

}  // namespace host
