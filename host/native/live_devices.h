// What stays open from one module of a playlist to the next: the terminal's
// keys, the window, the sound device and the pacing clock that follows it.
// Each run's console and speaker borrow them; they close when the last
// module has played.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/native/live_window.h"
#include "host/native/sound_device.h"
#include "host/native/terminal_keys.h"
#include "host/run/pacer.h"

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
};

// What the status line and the window's title tell about the song.
struct SongStatus {
  std::string name;
  double totalSeconds = 0;  // 0: not known
  bool loops = false;
  bool playlist = false;
  // The order position and pattern row the program plays now.
  std::function<std::pair<std::uint8_t, std::uint8_t>()> position;
  // What the list adds, shown beside the position (the shuffle's seed).
  std::string note;
};

}  // namespace host
