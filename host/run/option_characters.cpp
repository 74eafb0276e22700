/*
 * Builds the JSON by plain concatenation, so the table's texts must hold no quote or backslash.
 */
#include "host/run/option_characters.h"

namespace host {

std::string OptionCharactersJson() {
  std::string out = "[";
  for (const OptionCharacter& option : OPTION_CHARACTERS) {
    if (option.position == 0) continue;
    // Size 1 means the bracket stands alone.
    if (out.size() > 1) out += ",";
    out += "{\"position\":" + std::to_string(option.position) + ",\"effect\":\"" + std::string(option.effect) +
           "\",\"box\":\"" + std::string(option.box) + "\"}";
  }
  return out + "]";
}

}  // namespace host
