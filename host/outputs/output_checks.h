// Before the machine starts: every file the options ask the run to write can
// be made, and none of them is the module the program is going to open, so
// that a run never plays a whole song only to fail at the end, nor writes
// over its own module.
#pragma once
#include <string>
#include <vector>

#include "host/run/options.h"

namespace host {

// The one line to say when an output file is no good (without the program's
// name), or an empty string.
std::string CheckOutputFiles(const HostOptions& options);
// The files the options ask for that are checked here (every one but the video).
std::vector<std::string> OutputPaths(const HostOptions& options);

}  // namespace host
