// The song's course, found by running the program once more, silently and
// at full speed on a machine of its own, and watching every row start until
// the song ends or a row comes back (see SongCourse).
#pragma once
#include <functional>
#include <memory>

#include "host/run/options.h"
#include "host/run/play_window.h"
#include "host/run/song_course.h"

namespace host {

// Runs the program free, with no outputs and no keys, and watches its
// course; `known` is false when the run ended before the song did.
SongCourse WatchCourse(const HostOptions& options);

// A run that only writes files and types no keys follows the course its
// watch would: the run itself finds where the song repeats, with the same
// probe, instead of the song running twice. A run that starts later needs
// the course first, to know whether it starts past the end.
bool CourseFoundWhilePlaying(const HostOptions& options);

// While this lives, the program's rows are watched as it plays; once a row
// comes back, `found` gets the course (in time to end the run after the
// passes asked for: the card plays a frame only after it was rendered).
class CourseWhilePlaying {
 public:
  CourseWhilePlaying(const PlayWindow& play, std::function<void(const SongCourse&)> found);
  ~CourseWhilePlaying();
  CourseWhilePlaying(const CourseWhilePlaying&) = delete;
  CourseWhilePlaying& operator=(const CourseWhilePlaying&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace host
