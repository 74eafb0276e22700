// The entry the page calls: one run of the program on a fresh simulated PC,
// with the module the page put into the file system beforehand.
#include <emscripten.h>

#include <string>
#include <utility>
#include <vector>

#include "app/build_config.h"
#include "app/image_layout.h"
#include "app/program.h"
#include "app/program_reset.h"
#include "host/cp437.h"
#include "host/options.h"
#include "host/session.h"
#include "host/web/web_session.h"
#include "platform/pc_setup.h"

namespace {
// What the last run left, for the page to pick up.
host::web::RunResult lastRun;

int RunProgram(const std::vector<std::string>& tail, const host::web::RunLimits& limits) {
  ResetProgramState();
  const platform::PcConfig config;
  platform::Machine machine(config.machine);
  const platform::PcDevices devices = platform::InstallPcDevices(machine, config);
  host::Session session(machine);
  host::PlayWindow play;
  host::web::RunResult result;
  host::web::SetUpWebSession(session, machine, devices, limits, play, result);
  const std::string characters = host::CommandTailCharacters(tail);
  try {
    machine.dos.LoadProgram(BuildProgramImage(),
                            {reinterpret_cast<const std::uint8_t*>(characters.data()), characters.size()});
  } catch (const platform::ProgramTooBig&) {
    return 1;
  }
  result.exitCode = session.Run([] { ProgramEntry(); });
  lastRun = std::move(result);
  return lastRun.exitCode;
}
}  // namespace

extern "C" {

// Runs the program with `options` (the eight option characters) on
// `fileName`, heard from `startSeconds` into the song up to the card's frame
// `endFrame` (0: to the program's end). Paced: as fast as the page's clock
// allows; otherwise free-running up to `frameLimit` frames of the card or
// `secondsLimit` virtual seconds (0: no limit), into a WAV file at `wavPath`
// when it is not empty. Returns the exit status.
EMSCRIPTEN_KEEPALIVE int TonvalaRun(const char* options, const char* fileName, int paced, double startSeconds,
                                    double endFrame, double frameLimit, double secondsLimit, const char* wavPath) {
  host::web::RunLimits limits;
  limits.paced = paced != 0;
  limits.startSeconds = startSeconds;
  limits.endFrame = static_cast<std::uint64_t>(endFrame);
  limits.frameLimit = static_cast<std::uint64_t>(frameLimit);
  limits.secondsLimit = secondsLimit;
  limits.wavPath = wavPath;
  return RunProgram({options, fileName}, limits);
}

// The character `c` of the PC's character set as Unicode, for module titles.
EMSCRIPTEN_KEEPALIVE int TonvalaCharacter(int c) { return static_cast<int>(host::Cp437ToUnicode(static_cast<std::uint8_t>(c))); }

EMSCRIPTEN_KEEPALIVE const std::uint8_t* TonvalaAudio() { return lastRun.audio.data(); }
EMSCRIPTEN_KEEPALIVE int TonvalaAudioSize() { return static_cast<int>(lastRun.audio.size()); }
EMSCRIPTEN_KEEPALIVE const char* TonvalaText() { return lastRun.text.c_str(); }
EMSCRIPTEN_KEEPALIVE int TonvalaBlockSize() { return BlockSize; }
EMSCRIPTEN_KEEPALIVE int TonvalaOutputRate() { return DEFAULT_OUTPUT_RATE; }

}
