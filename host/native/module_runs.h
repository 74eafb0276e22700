// The runs of the program for one module, each on a freshly started program
// and machine: first a silent one that watches the song's course, then the
// one that is heard and written.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "host/native/live_devices.h"
#include "host/options.h"
#include "host/song_course.h"

namespace host {

// Runs the program free, with no outputs and no keys, and watches every row
// start until the song ends or a row comes back.
SongCourse WatchCourse(const HostOptions& options);
// The run the user hears and the files record; returns its exit status.
int PlayModule(const HostOptions& options, const SongCourse& course, LiveDevices& live, bool playlist);
// True when the last run got as far as its card set-up: the program opened
// and loaded its module.
bool LastRunLoadedModule();
// The card frame where the song's course ends the run: the song's end, or
// the planned passes of a song that repeats; none when it plays on for ever.
std::optional<std::uint64_t> PlannedEndFrame(const HostOptions& options, const SongCourse& course);

}  // namespace host
