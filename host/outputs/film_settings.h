// What a film of a run is made of besides its file name: the frame rate and
// size asked for, whether the machine has a card to hear, and for the
// file's metadata the module's title as the program shows it and the
// module's file name.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "host/run/options.h"
#include "host/outputs/video_sink.h"

namespace host {

// The 20 title bytes of a module as the program prints them (a NUL is a
// blank, a "$" ends the title, a "%a" after the first byte drops the first
// three), decoded from code page 437 to UTF-8, without blanks at either end.
std::string ModuleTitle(std::span<const std::uint8_t> titleBytes);

// For the run the options describe; the title is read from the module file
// (empty when it cannot be).
VideoFilm FilmFor(const HostOptions& options);

}  // namespace host
