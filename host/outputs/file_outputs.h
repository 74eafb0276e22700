// The files a run can write, one row each: the option that asks for it and
// its help, how its files are named for one module and in a list, how it
// is checked before the run, and how it is made. The option parser, the
// checks before a run, a list's naming, "only files are written" and every
// host's session read this one table; a new output is its own file and one
// row here.
//
// A host adds the outputs around its own live devices, stage by stage: the
// screen files first (they take the screen as the program left it), then
// its live display, then the recordings (so that what they have to say
// shows after the display is gone), then its sound, and the report last
// (it counts everything the run did).
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/outputs/png_writer.h"
#include "host/outputs/sound_file_sink.h"
#include "host/outputs/video_sink.h"
#include "host/run/options.h"
#include "host/run/session.h"

namespace host {

enum class OutputStage { SCREEN_FILES, RECORDINGS, REPORT };

// One file of an output, as the options name it.
struct OutputSlot {
  std::string* file;       // the option's value; empty when not asked for
  std::string listSuffix;  // what follows the module's name in a list's folder
};

// The libraries the outputs that need one load, each only when a run asks
// for its output; a host without one gives null, and the output is refused.
struct OutputLibraries {
  const VideoLibrary* (*videos)() = nullptr;
  const SoundFileLibrary* (*flac)() = nullptr;
  const PictureFileLibrary* (*png)() = nullptr;
};

struct FileOutput {
  MachineOption option;
  // What follows the module's name in a list's folder (FOLDER/NAME.wav),
  // and what the name of one such file ends in; empty where the options
  // choose it.
  std::string_view extension;
  // Where its file names sit in the options; a slot's empty suffix is the
  // extension.
  std::vector<OutputSlot> (*slots)(HostOptions& options);
  bool streams;  // "-" writes it to standard output
  OutputStage stage;
  void (*add)(Session& session, platform::Machine& machine, const HostOptions& options, const OutputLibraries& libraries);
  // Why one module's `file` cannot be this output, or empty; null where any
  // name will do.
  std::string (*nameProblem)(const std::string& file) = nullptr;
};

std::span<const FileOutput> FileOutputs();

// A file some output of the run writes, named as the options name it.
struct NamedOutput {
  const FileOutput* output;
  std::string file;
  std::string listSuffix;
};
// Every file the options ask for, in the table's order.
std::vector<NamedOutput> NamedOutputs(const HostOptions& options);
// The same, to rename them (a list's naming).
std::vector<OutputSlot> OutputSlots(HostOptions& options);

bool AnyFileOutput(const HostOptions& options);

void AddFileOutputs(Session& session, platform::Machine& machine, const HostOptions& options, OutputStage stage,
                    const OutputLibraries& libraries);

}  // namespace host
