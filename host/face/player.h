// What a host may know of the player, and all it may call: the program's
// entry and image as DOS loads them, the reset between runs in one process,
// where the song now is, and the probe that watches its course. Hosts
// include this header and no header of the player's own folders; the build
// checks that. The definitions are built once with each program, so the
// answers are those of the program the host is linked with.
#pragma once
#include <cstdint>
#include <string>

#include "platform/dos.h"

namespace host::player {

// The program's name ("tonvala" or "tonvala-s") and version.
const char* Name();
const char* Version();
// Card frames in one output block.
std::uint16_t BlockFrames();
// The output rate the program is built with, and the one installed in it.
std::uint32_t DefaultOutputRate();
std::uint32_t InstalledOutputRate();

// The program's start as DOS runs it; it ends through DOS terminate.
void Entry();
// Every piece of the program's static data back to its value at load.
void Reset();
// What the DOS loader needs to place the program.
platform::ProgramImage Image();

// Where the song is, as the replay keeps it.
struct SongPlace {
  std::uint8_t order = 0;
  std::uint8_t row = 0;  // 64 once a pattern is finished
  std::uint16_t speed = 0;          // samples per sub-tick as last chosen
  std::uint16_t rowTickLength = 0;  // samples per sub-tick of the row now playing
  bool rowBegins = false;           // the sub-tick now starting is a row's first
};
SongPlace Place();
// The program stopped because the song played to its end.
bool SongEnded();
// The last run got as far as its card set-up: it opened and loaded its module.
bool LoadedModule();

// Calls `probe` at the start of every rendered sub-tick (null: none). With
// `courseOnly` the program follows only the song's course: it renders and
// draws nothing.
void WatchSubTicks(void (*probe)(), bool courseOnly);

// The mixer's loops that run: "portable" or the vector form chosen for this
// processor. For measurements, the loops by name among those the processor
// runs; false, and nothing changes, for any other name.
const char* MixerLoops();
bool UseMixerLoops(const char* name);
// The forms this build holds, slowest first: "portable, sse4.1, ...".
std::string MixerLoopsInBuild();

}  // namespace host::player
