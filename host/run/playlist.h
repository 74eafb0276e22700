// Several modules in one run of the host, as a DOS batch file would run the
// program once per module: the list from the command line, its order, and
// the file names each module's run writes.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/run/options.h"

namespace host {

// A file of a directory left out of the list, and why.
struct SkippedFile {
  std::string path;
  std::string reason;
};

struct Playlist {
  std::vector<std::string> modules;
  std::vector<SkippedFile> skipped;
};

// The modules named after the option characters, each directory replaced
// by the files in it (sorted by name) that may be modules; files named one
// by one are all kept.
Playlist PlaylistModules(const std::vector<std::string>& tail);
// True when the tail names more than one module or a directory with files.
bool IsPlaylist(const std::vector<std::string>& tail);
// The same seed gives the same order on every machine.
void ShuffleModules(std::vector<std::string>& modules, std::uint32_t seed);
// The options of one module's run: the tail `OPTIONS MODULE`, and each file
// option, which then names a directory, turned into DIR/NAME with the
// output's own ending (see FileOutput). `used` keeps two modules of one name apart.
HostOptions OptionsForModule(const HostOptions& options, const std::string& module, std::set<std::string>& used);

// What became of one module of a list.
enum class ModuleOutcome : std::uint8_t {
  NOT_PLAYED,    // refused before its run, or its run never came
  PLAYED,        // played or rendered, in full or to its time limit
  UNREADABLE,    // the program could not read it: its message, status 0
  WRITE_FAILED,  // an output could not be made or written in full
  STOPPED,       // Esc or a stop signal ended it
};

struct ModuleResult {
  int status = 0;
  ModuleOutcome outcome = ModuleOutcome::NOT_PLAYED;
};

// Esc, a stop signal or an output that cannot be written ends a list.
bool EndsList(const ModuleResult& result);

// The last line of a list: what became of its `listed` modules (`results`
// holds those whose runs counted, in list order), the files of its
// directories left out, and the shuffle's seed.
struct ListEnd {
  std::size_t listed = 0;
  std::size_t skipped = 0;
  const char* done = "played";  // what became of a module that went well: "rendered", "told"
  std::optional<std::uint32_t> seed;
};
std::string ListSummary(const std::vector<ModuleResult>& results, const ListEnd& end);

}  // namespace host
