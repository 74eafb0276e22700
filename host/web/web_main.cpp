// The entry the page calls: one run of the program on a fresh simulated PC,
// with the module the page put into the file system beforehand.
#include <emscripten.h>

#include <string>
#include <utility>
#include <vector>

#include "host/face/player.h"
#include "host/run/program_run.h"
#include "host/run/session.h"
#include "host/web/web_session.h"
#include "platform/pc_setup.h"

namespace {
// What the last run left, for the page to pick up.
host::web::RunResult lastRun;

int RunProgram(const std::vector<std::string>& tail, const host::web::RunLimits& limits) {
  const platform::PcConfig config;
  platform::Machine machine(config.machine);
  const platform::PcDevices devices = platform::InstallPcDevices(machine, config);
  host::Session session(machine);
  host::web::RunResult result;
  host::web::SetUpWebSession(session, machine, devices, limits, result);
  if (std::string problem; !host::LoadProgram(machine, tail, problem)) return 1;
  result.exitCode = session.Run([] { host::player::Entry(); });
  lastRun = std::move(result);
  return lastRun.exitCode;
}
}  // namespace

extern "C" {

// Runs the program with `options` (the eight option characters) on
// `fileName`. Paced: as fast as the page's clock allows; otherwise free-running
// up to `frameLimit` frames of the card or `secondsLimit` virtual seconds
// (0: no limit). Returns the exit status.
EMSCRIPTEN_KEEPALIVE int TonvalaRun(const char* options, const char* fileName, int paced, double frameLimit,
                                    double secondsLimit) {
  host::web::RunLimits limits;
  limits.paced = paced != 0;
  limits.frameLimit = static_cast<std::uint64_t>(frameLimit);
  limits.secondsLimit = secondsLimit;
  return RunProgram({options, fileName}, limits);
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* TonvalaAudio() { return lastRun.audio.data(); }
EMSCRIPTEN_KEEPALIVE int TonvalaAudioSize() { return static_cast<int>(lastRun.audio.size()); }
EMSCRIPTEN_KEEPALIVE const char* TonvalaText() { return lastRun.text.c_str(); }
EMSCRIPTEN_KEEPALIVE int TonvalaBlockSize() { return host::player::BlockFrames(); }
EMSCRIPTEN_KEEPALIVE int TonvalaOutputRate() { return static_cast<int>(host::player::DefaultOutputRate()); }

}
