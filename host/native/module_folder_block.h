// Where a program looks for its modules after its own folder and the
// installed library folder: a block in the program file that tonvala-install
// fills in a copy with the folder the modules of the copied program are in,
// so that a copy made anywhere finds the installation or build it came from.
// A program as built or installed has the block empty.
#pragma once
#include <cstddef>
#include <string_view>

namespace host {

// Marks the block in the file; it occurs there once.
inline constexpr std::string_view MODULE_FOLDER_MARKER = "Tonvala modules:";
// Bytes after the marker: an absolute path, ended by a NUL.
inline constexpr std::size_t MODULE_FOLDER_SIZE = 4096;

// The module files a program may load.
inline constexpr const char* SDL_MODULE_FILE = "tonvala-sdl.so";
inline constexpr const char* PULSE_MODULE_FILE = "tonvala-pulse.so";
inline constexpr const char* VIDEO_MODULE_FILE = "tonvala-video.so";
inline constexpr const char* MODULE_FILES[] = {SDL_MODULE_FILE, PULSE_MODULE_FILE, VIDEO_MODULE_FILE};

// The installed folder of the modules, relative to the programs' folder, as
// the build's install rules lay them out.
inline constexpr const char* INSTALLED_MODULE_FOLDER = TONVALA_LIBRARY_FOLDER;

}  // namespace host
