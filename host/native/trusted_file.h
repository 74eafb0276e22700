// Whether a file may run as the program: code is loaded only from a file
// and folder that belong to the user or to root and that nobody else may
// write, the rule the dynamic linker keeps for its own trusted folders.
// Anyone else who could write either could put their code in its place.
#pragma once
#include <filesystem>
#include <string>

namespace host {

// Empty when `file` (and the folders it is reached through) may be loaded,
// otherwise why not, in words that name the file or folder.
std::string WhyNotTrusted(const std::filesystem::path& file);

}  // namespace host
