// In a list of modules every line the host writes on standard error names
// the module it is about: what a module's run wrote there is passed on with
// the module's name after the program's name ("tonvala: songs/A.MOD: cannot
// write ..."); a line that names it already is left as it is. The program's
// own lines go to the screen and are never touched.
#pragma once
#include <string>

namespace host {

// Each line of `text` (the last one may lack its end) named for `module`.
std::string NamedLines(const std::string& text, const std::string& program, const std::string& module);

}  // namespace host
