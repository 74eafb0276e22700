// A list whose outputs are files only, rendered several modules at a time
// by worker processes forked from a host that runs no module itself. A
// worker runs the modules it is handed one after another, each on a freshly
// started program and machine as a list always has, and the simulated PC
// stays on one thread in every process. What a module's run writes on
// standard output and standard error goes back to the host, which passes it
// on in list order once every module before it is done: a batch reads as
// the same list run one module after another, and ends where that list
// would end (Esc, a stop signal, a write that fails). Modules after that one
// may have run meanwhile; their results are dropped and their files
// removed, as that list would never have made them.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "host/run/playlist.h"

namespace host {

struct BatchModule {
  std::string name;                // as the list names it
  std::vector<std::string> files;  // what its run writes
};

// Runs module i with `run(i)` in one of `jobs` worker processes; returns the
// results in list order up to the one that ends the list.
std::vector<ModuleResult> RunBatch(const std::vector<BatchModule>& modules, unsigned jobs,
                                   const std::function<ModuleResult(std::size_t)>& run);

// The processors this process may run on.
unsigned ProcessorCount();

}  // namespace host
