#include "host/native/vector_form.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "host/face/player.h"
#include "host/run/options.h"

namespace host {

std::optional<int> UseAskedVectorForm() {
  const char* asked = std::getenv(VECTOR_FORM_VARIABLE);
  if (!asked || !*asked) return std::nullopt;
  const std::string name = asked;
  switch (player::ChooseVectorForm(name)) {
    case player::FormChoice::CHOSEN:
      return std::nullopt;
    case player::FormChoice::NOT_ON_THIS_PROCESSOR:
      std::cerr << player::Name() << ": " << VECTOR_FORM_VARIABLE << "=" << name
                << ": this processor lacks the instructions of that form\n";
      return EXIT_USAGE;
    case player::FormChoice::NOT_IN_BUILD:
      break;
  }
  std::cerr << player::Name() << ": " << VECTOR_FORM_VARIABLE << "=" << name << ": no such form; this build has "
            << player::VectorFormNames() << "\n";
  return EXIT_USAGE;
}

}  // namespace host
