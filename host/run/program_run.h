// The program on a freshly started machine, as DOS starts it: the player's
// data back to their values at load, its image placed with the command tail.
// Every host starts its runs here, so that a run in the page, a course watch
// and a played run begin from the same machine and program.
#pragma once
#include <string>
#include <vector>

#include "platform/machine.h"

namespace host {

// Loads the program with `tail` (option characters and module name) into
// `machine`; false, with DOS's reason in `problem`, when it does not fit.
bool LoadProgram(platform::Machine& machine, const std::vector<std::string>& tail, std::string& problem);

}  // namespace host
