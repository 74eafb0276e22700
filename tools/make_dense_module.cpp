// Writes the dense test song: `make_dense_module OUTPUT.mod [endless]`.
#include <cstdio>
#include <exception>
#include <string>

#include "composer/dense_song.h"
#include "composer/mod_composer.h"

// Turns the command line into one module file: a third argument, which must be the word endless,
// selects that variant. Exit status 2 means bad usage, 1 a caught exception.
int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "endless")) {
    std::fprintf(stderr, "usage: %s OUTPUT.mod [endless]\n", argv[0]);
    return 2;
  }
  try {
    composer::WriteModuleFile(argv[1], composer::DenseModule(argc == 3));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_dense_module: %s\n", e.what());
    return 1;
  }
  return 0;
}
