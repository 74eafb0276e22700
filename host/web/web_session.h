// The session of the page: its console, the card's bytes to the page's
// audio or to the caller, and what the run leaves for the page to pick up.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/run/session.h"
#include "platform/pc_setup.h"

namespace host::web {

struct RunLimits {
  // Paced by the page's clock (playing for a listener), or free-running
  // (rendering as fast as the machine goes, for tests).
  bool paced = true;
  std::uint64_t frameLimit = 0;  // stop after this many frames of the card; 0: no limit
  double secondsLimit = 0;       // stop at this virtual time; 0: no limit
};

// What a run leaves behind.
struct RunResult {
  int exitCode = 0;
  std::vector<std::uint8_t> audio;  // the card's bytes, free-running runs only
  std::string text;                 // the text screen the user saw last
};

// `result` is filled as the session finishes.
void SetUpWebSession(Session& session, platform::Machine& machine, const platform::PcDevices& devices,
                     const RunLimits& limits, RunResult& result);

}  // namespace host::web
