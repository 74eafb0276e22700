// Writes a whole text file at once for the outputs that are written at the
// end of a run.
#pragma once
#include <string>

namespace host {

// Replaces the file's contents with `text`; false when any of it, or the
// closing, failed (a full disk shows only there).
bool WriteTextFile(const std::string& path, const std::string& text);

}  // namespace host
