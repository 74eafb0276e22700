// The session of the page: its console, the card's bytes to the page's
// audio, to the caller or to a WAV file, and what the run leaves for the
// page to pick up.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/run/play_window.h"
#include "host/run/session.h"
#include "host/web/page_audio.h"
#include "host/web/page_picture.h"
#include "platform/pc_setup.h"

namespace host::web {

struct RunLimits {
  // Paced by the page's clock (playing for a listener), or free-running
  // (rendering as fast as the machine goes, for tests and files).
  bool paced = true;
  double startSeconds = 0;       // the song is heard from here on; the machine runs there silently
  std::uint64_t endFrame = 0;    // the card's frame where the song's sound ends; 0: where the program ends
  std::uint64_t frameLimit = 0;  // free runs: stop after this many frames of the card; 0: no limit
  double secondsLimit = 0;       // stop at this virtual time; 0: no limit
  std::string wavPath;           // free runs: record the card's bytes as a WAV file here instead
};

// What a run leaves behind.
struct RunResult {
  int exitCode = 0;
  RecordedBytes audio;  // the card's bytes, free-running runs without a WAV file only
  std::string text;                 // the text screen the user saw last
};

// `play` is the stretch of the song the outputs get; `result` is filled as
// the session finishes; `picture` is what the page shows, from run to run.
void SetUpWebSession(Session& session, platform::Machine& machine, const platform::PcDevices& devices,
                     const RunLimits& limits, PlayWindow& play, RunResult& result, PagePicture& picture);

}  // namespace host::web
