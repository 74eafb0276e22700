#include "host/run/course_watch.h"

#include <cstdio>
#include <string>

#include "host/face/player.h"
#include "host/run/program_run.h"
#include "host/run/session.h"
#include "platform/pc_setup.h"

namespace host {

namespace {

// The watched run's state, for the sub-tick probe (a plain function
// without context).
struct Watching {
  CourseWatch watch;
  std::uint64_t frames = 0;  // rendered before the sub-tick that now begins
};
Watching* watching = nullptr;

// Thrown out of the program once the course is complete.
struct CourseComplete {};

// Each sub-tick renders rowTickLength frames; a row begins with its first.
void AtSubTick() {
  const player::SongPlace place = player::Place();
  if (place.rowBegins && watching->watch.RowStarts(place.order, place.row, place.speed, watching->frames)) {
    throw CourseComplete{};
  }
  watching->frames += place.rowTickLength;
}

// The program follows only the song's course while this lives: the probe
// counts its rows, and it renders and draws nothing.
class WatchedRun {
 public:
  explicit WatchedRun(Watching& state) {
    watching = &state;
    player::WatchSubTicks(AtSubTick, true);
  }
  ~WatchedRun() {
    player::WatchSubTicks(nullptr, false);
    watching = nullptr;
  }
  WatchedRun(const WatchedRun&) = delete;
  WatchedRun& operator=(const WatchedRun&) = delete;
};

// The card's rate, seen with its first frames.
class RateProbe : public RunOutput {
 public:
  explicit RateProbe(double& rate) : rate_(rate) {}
  void AudioPlayed(std::span<const std::uint8_t>, int, double framesPerSecond) override { rate_ = framesPerSecond; }

 private:
  double& rate_;
};

}  // namespace

SongCourse WatchCourse(const HostOptions& options) {
  platform::PcConfig pc = options.pc;
  pc.keyboard.script.clear();
  platform::Machine machine(pc.machine);
  InstallPcDevices(machine, pc);
  Session session(machine);
  double rate = 0;
  session.Add<RateProbe>(rate);
  Watching state;
  if (std::string problem; !LoadProgram(machine, options.tail, problem)) {
    // Said through stdio: the page watches courses too, and should not carry
    // the stream library for this one line.
    std::fprintf(stderr, "%s\n", problem.c_str());
    return {};
  }
  bool ended = false;
  {
    const WatchedRun watched(state);
    try {
      ended = session.Run([] { player::Entry(); }) == 0 && player::SongEnded();
    } catch (const CourseComplete&) {
    }
  }
  if (ended) state.watch.SongEnded(state.frames);
  SongCourse course = state.watch.course();
  course.blockFrames = player::BlockFrames();
  course.frameRate = rate;
  return course;
}

}  // namespace host
