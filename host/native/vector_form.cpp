/*
 * Passes the form named in the environment to the mixer and, when it is refused, explains why on
 * standard error.
 */
#include "host/native/vector_form.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "host/face/player.h"
#include "host/run/options.h"

namespace host {

namespace {

// The added separators make only whole names match: "avx" is not found in "portable, avx2".
bool InBuild(const std::string& name) {
  const std::string names = ", " + player::MixerLoopsInBuild() + ",";
  return names.find(", " + name + ",") != std::string::npos;
}

}  // namespace

// An unset or empty variable leaves the mixer's choice alone and, like an accepted name, returns
// nothing.
std::optional<int> UseAskedVectorForm() {
  const char* asked = std::getenv(VECTOR_FORM_VARIABLE);
  if (!asked || !*asked || player::UseMixerLoops(asked)) return std::nullopt;
  const std::string name = asked;
  std::cerr << player::Name() << ": " << VECTOR_FORM_VARIABLE << "=" << name << ": ";
  if (InBuild(name)) {
    std::cerr << "this processor lacks the instructions of that form\n";
  } else {
    std::cerr << "no such form; this build has " << player::MixerLoopsInBuild() << "\n";
  }
  return EXIT_USAGE;
}

}  // namespace host
