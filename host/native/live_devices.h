// What stays open from one module of a playlist to the next: the terminal's
// keys, the window, the sound device and the pacing clock that follows it.
// Each run's console and speaker borrow them; they close when the last
// module has played.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/native/live_window.h"
#include "host/native/sound_device.h"
#include "host/native/terminal_keys.h"
#include "host/run/key_replay.h"
#include "host/run/pacer.h"
#include "host/run/song_course.h"

namespace host {

struct LiveDevices {
  explicit LiveDevices(bool realTime) : pacer(realTime) {
    if (realTime) keys = std::make_unique<TerminalKeys>();
  }
  Pacer pacer;
  std::unique_ptr<TerminalKeys> keys;
  std::unique_ptr<ScreenWindow> window;
  bool windowTried = false;
  std::unique_ptr<SoundDevice> audio;
  bool audioTried = false;
  // Suspended (Ctrl-Z) and continued, but not yet back in the foreground:
  // the keys wait until the terminal is the run's again.
  bool terminalAside = false;

  // How a run that a host key ended goes on.
  enum class After { Nothing, JumpBack, PreviousModule, NextModule };
  After after = After::Nothing;
  std::uint64_t jumpBackFrame = 0;  // where the fresh run begins to be heard
  bool paused = false;              // a jump back while paused stays paused
  bool screenHandedOver = false;    // the terminal shows the run's screen, for the fresh run to take
  // The keys typed for the program during this module's runs, for a fresh
  // machine to be given again.
  std::vector<TypedKey> typed;
};

// What the status line and the window's title tell about the song.
struct SongStatus {
  std::string name;
  const SongCourse* course = nullptr;
  std::optional<unsigned> passes;  // --loops
  bool playlist = false;
  bool writesFiles = false;  // a jump back would write them anew: it is not offered
  // The order position and pattern row the program plays now.
  std::function<std::pair<std::uint8_t, std::uint8_t>()> position;
  // What the list adds, shown beside the position (the shuffle's seed).
  std::string note;
};

}  // namespace host
