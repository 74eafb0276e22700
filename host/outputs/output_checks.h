// Before the machine starts: every file the options ask the run to write can
// be made, no two outputs name one file, and none of them is the module the
// program is going to open, so that a run never plays a whole song only to
// fail at the end, nor writes over its own module or one output over
// another. The checks change nothing on disk: another run may be making
// the same file at the same time.
#pragma once
#include <string>
#include <vector>

#include "host/run/options.h"

namespace host {

// The one line to say when an output file of one module's run is no good
// (without the program's name), or an empty string.
std::string CheckOutputFiles(const HostOptions& options);
// The files the options ask for, every output's (see FileOutputs).
std::vector<std::string> OutputPaths(const HostOptions& options);

// The same for the values of a list's file options, each of which names a
// folder that takes one file per module.
std::string CheckListOutputs(const HostOptions& options);

// Outputs that name the file standard output already writes (as
// "/dev/stdout > f.wav" does) stream there as "-" does; true when any
// output streams.
bool NameStreamedOutputs(HostOptions& options);

}  // namespace host
