// The runs of the program for one module, each on a freshly started program
// and machine: first a silent one that watches the song's course, then the
// one that is heard and written.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "host/native/live_devices.h"
#include "host/run/options.h"
#include "host/run/course_watch.h"
#include "host/run/song_course.h"

namespace host {

// The run the user hears and the files record; returns its exit status.
int PlayModule(const HostOptions& options, const SongCourse& course, LiveDevices& live, bool playlist);
// The card frame where the song's course ends the run: the song's end, or
// the planned passes of a song that repeats; none when it plays on for ever.
std::optional<std::uint64_t> PlannedEndFrame(const HostOptions& options, const SongCourse& course);

}  // namespace host
