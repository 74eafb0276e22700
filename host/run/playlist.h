// Several modules in one run of the host, as a DOS batch file would run the
// program once per module: the list from the command line, its order, and
// the file names each module's run writes.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/run/options.h"

namespace host {

// The modules named after the option characters, each directory replaced
// by the files in it (sorted by name).
std::vector<std::string> PlaylistModules(const std::vector<std::string>& tail);
// True when the tail names more than one module or a directory with files.
bool IsPlaylist(const std::vector<std::string>& tail);
// The same seed gives the same order on every machine.
void ShuffleModules(std::vector<std::string>& modules, std::uint32_t seed);
// The options of one module's run: the tail `OPTIONS MODULE`, and each file
// option, which then names a directory, turned into DIR/NAME with the
// output's own ending (see FileOutput). `used` keeps two modules of one name apart.
HostOptions OptionsForModule(const HostOptions& options, const std::string& module, std::set<std::string>& used);

}  // namespace host
