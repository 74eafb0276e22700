#include "host/run/course_watch.h"

#include <cstdio>
#include <functional>
#include <memory>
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
  std::uint64_t frames = 0;       // rendered before the sub-tick that now begins
  std::function<void()> complete;  // called once a row comes back
};
Watching* watching = nullptr;

// Thrown out of the program once the course is complete.
struct CourseComplete {};

// Each sub-tick renders rowTickLength frames; a row begins with its first.
void AtSubTick() {
  const player::SongPlace place = player::Place();
  if (place.rowBegins && watching->watch.RowStarts(place.order, place.row, place.speed, watching->frames)) {
    watching->complete();
    return;
  }
  watching->frames += place.rowTickLength;
}

SongCourse CourseOf(const Watching& state, double frameRate) {
  SongCourse course = state.watch.course();
  course.blockFrames = player::BlockFrames();
  course.frameRate = frameRate;
  return course;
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
  state.complete = [] { throw CourseComplete{}; };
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
  return CourseOf(state, rate);
}

bool CourseFoundWhilePlaying(const HostOptions& options) {
  return options.FilesOnly() && options.pc.keyboard.script.empty() && options.start <= 0;
}

// The played run renders and draws as ever; the probe only counts its rows,
// and stops with the first that comes back.
struct CourseWhilePlaying::State : Watching {};

CourseWhilePlaying::CourseWhilePlaying(const PlayWindow& play, std::function<void(const SongCourse&)> found)
    : state_(std::make_unique<State>()) {
  state_->complete = [this, &play, found = std::move(found)] {
    player::WatchSubTicks(nullptr, false);
    found(CourseOf(*state_, play.frameRate()));
  };
  watching = state_.get();
  player::WatchSubTicks(AtSubTick, false);
}

CourseWhilePlaying::~CourseWhilePlaying() {
  player::WatchSubTicks(nullptr, false);
  watching = nullptr;
}

}  // namespace host
