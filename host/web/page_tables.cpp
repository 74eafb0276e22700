// Writes host_tables.js for the page at build time: the host's keys and the
// option characters as the native programs have them, so that the page's key
// handling, its list of keys and its check boxes come from the same tables.
#include <fstream>
#include <iostream>

#include "host/run/host_keys.h"
#include "host/run/option_characters.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: page_tables OUTPUT.js\n";
    return 2;
  }
  std::ofstream out(argv[1]);
  out << "'use strict';\n"
         "// Made at build time from the host's tables (host/run/host_keys.h, host/run/option_characters.h).\n"
         "const HOST_KEYS = "
      << host::HostKeysJson() << ";\nconst OPTION_CHARACTERS = " << host::OptionCharactersJson() << ";\n";
  return out.good() ? 0 : 1;
}
