// The entries the page calls: one run of the program on a simulated PC in
// the state it starts in, with the module the page put into the file system beforehand, and the
// course of that module's song.
#include <emscripten.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/face/player.h"
#include "host/run/course_watch.h"
#include "host/run/program_run.h"
#include "host/run/session.h"
#include "host/screen/cp437.h"
#include "host/web/web_session.h"
#include "platform/pc_setup.h"

namespace {
// What the last run left, for the page to pick up.
host::web::RunResult lastRun;
std::string lastCourse;
host::web::PagePicture shownPicture;

// The simulated PC, built and installed once: each further run restarts it,
// which puts it back in the state it had then instead of building it anew.
// A process holds one machine at a time, so the course watch's own machines
// take its place.
struct InstalledPc {
  InstalledPc() : machine(config.machine), devices(platform::InstallPcDevices(machine, config)) {
    machine.RememberPowerOn();
  }
  const platform::PcConfig config;
  platform::Machine machine;
  const platform::PcDevices devices;
};

std::optional<InstalledPc> installedPc;

int RunProgram(const std::vector<std::string>& tail, const host::web::RunLimits& limits) {
  if (installedPc) {
    installedPc->machine.Restart();
  } else {
    installedPc.emplace();
  }
  platform::Machine& machine = installedPc->machine;
  const platform::PcDevices& devices = installedPc->devices;
  host::Session session(machine);
  host::PlayWindow play;
  host::web::RunResult result;
  // The last run's bytes are given up now: their room takes this run's.
  result.audio = std::move(lastRun.audio);
  result.audio.clear();
  host::web::SetUpWebSession(session, machine, devices, limits, play, result, shownPicture);
  if (std::string problem; !host::LoadProgram(machine, tail, problem)) return 1;
  result.exitCode = session.Run([] { host::player::Entry(); });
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

// Watches the course of the song in `fileName` with `options`; the answer
// is then in TonvalaCourseText: known (0/1), repeats (0/1), the seconds of
// one pass, and the card's frame where a recording of one pass ends.
EMSCRIPTEN_KEEPALIVE int TonvalaCourse(const char* options, const char* fileName) {
  installedPc.reset();
  host::HostOptions watched;
  watched.tail = {options, fileName};
  const host::SongCourse course = host::WatchCourse(watched);
  char text[96];
  std::snprintf(text, sizeof text, "%d %d %.6f %llu", course.known ? 1 : 0, course.loops ? 1 : 0,
                course.Seconds(course.passFrames),
                static_cast<unsigned long long>(course.loops ? course.EndFrame(1) : course.passFrames));
  lastCourse = text;
  return course.known ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* TonvalaCourseText() { return lastCourse.c_str(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* TonvalaAudio() { return lastRun.audio.data(); }
EMSCRIPTEN_KEEPALIVE int TonvalaAudioSize() { return static_cast<int>(lastRun.audio.size()); }
EMSCRIPTEN_KEEPALIVE const char* TonvalaText() { return lastRun.text.c_str(); }
EMSCRIPTEN_KEEPALIVE int TonvalaBlockSize() { return host::player::BlockFrames(); }
// For measurements: the mixer's loops the runs use, and a choice by name
// ("portable", "simd128"); 0 where the build lacks them.
EMSCRIPTEN_KEEPALIVE const char* TonvalaLoops() { return host::player::MixerLoops(); }
EMSCRIPTEN_KEEPALIVE int TonvalaUseLoops(const char* name) { return host::player::UseMixerLoops(name) ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int TonvalaOutputRate() { return static_cast<int>(host::player::DefaultOutputRate()); }
// The character `c` of the PC's character set as Unicode, for module titles.
EMSCRIPTEN_KEEPALIVE int TonvalaCharacter(int c) {
  return static_cast<int>(host::Cp437ToUnicode(static_cast<std::uint8_t>(c)));
}
}
