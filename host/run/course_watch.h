// The song's course, found by running the program once more, silently and
// at full speed on a machine of its own, and watching every row start until
// the song ends or a row comes back (see SongCourse).
#pragma once
#include "host/run/options.h"
#include "host/run/song_course.h"

namespace host {

// Runs the program free, with no outputs and no keys, and watches its
// course; `known` is false when the run ended before the song did.
SongCourse WatchCourse(const HostOptions& options);

}  // namespace host
