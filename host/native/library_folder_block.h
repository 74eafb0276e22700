// Where a program looks for its libraries after its own folder and the
// installed library folder: a block in the program file that tonvala-install
// fills in a copy with the folder the libraries of the copied program are
// in, so that a copy made anywhere finds the installation or build it came
// from. A program as built or installed has the block empty.
#pragma once
#include <cstddef>
#include <string_view>

namespace host {

// Marks the block in the file; it occurs there once.
inline constexpr std::string_view LIBRARY_FOLDER_MARKER = "Tonvala libraries:";
// Bytes after the marker: an absolute path, ended by a NUL.
inline constexpr std::size_t LIBRARY_FOLDER_SIZE = 4096;

// The library files a program may load.
inline constexpr const char* SDL_LIBRARY_FILE = "tonvala-sdl.so";
inline constexpr const char* PULSE_LIBRARY_FILE = "tonvala-pulse.so";
inline constexpr const char* VIDEO_LIBRARY_FILE = "tonvala-video.so";
inline constexpr const char* LIBRARY_FILES[] = {SDL_LIBRARY_FILE, PULSE_LIBRARY_FILE, VIDEO_LIBRARY_FILE};

// The installed folder of the libraries, relative to the programs' folder,
// as the build's install rules lay them out.
inline constexpr const char* INSTALLED_LIBRARY_FOLDER = TONVALA_INSTALLED_LIBRARY_FOLDER;

}  // namespace host
