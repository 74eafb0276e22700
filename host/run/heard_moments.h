// What the listener hears now, for what the host shows of the run. A sound
// device with a deep lead lets the machine run well ahead of what is heard
// (up to some tenths of a second); the screen and the status line shown at
// the machine's present would run ahead of the sound by as much. So the
// machine's state is kept every few milliseconds of its time, and what is
// shown is the last state the heard sound has reached.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "host/screen/text_screen.h"
#include "platform/types.h"

namespace host {

// The machine's state at one moment, as the terminal and the title show it.
struct Moment {
  platform::Tick at = 0;
  TextScreen text;
  bool textMode = true;
  double elapsed = 0;  // the song's time within its course
  unsigned pass = 1;
  std::optional<std::pair<std::uint8_t, std::uint8_t>> position;  // order position and row
  bool newScreen = true;  // set by Keep: the screen differs from the one kept before it
};

class HeardMoments {
 public:
  // Whether the state at `now` is worth keeping: none was kept during the
  // last few milliseconds of the machine's time.
  bool Due(platform::Tick now) const;
  void Keep(Moment moment);
  // The last moment kept at or before `heard`, or the earliest one kept when
  // the sound has reached none yet (what came before it will never be
  // heard); null when none is kept. Moments before it are let go.
  const Moment* At(platform::Tick heard);
  // When the screen next differs from the one At last gave: the first
  // moment kept after it with another screen; NEVER when none is kept yet.
  platform::Tick NextNewScreen() const;
  // A key changed what plays: what was kept will never be heard.
  void Forget() { kept_.clear(); }

 private:
  std::deque<Moment> kept_;
};

}  // namespace host
