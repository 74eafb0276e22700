// The folder a copy of a program finds its libraries in: tonvala-install
// writes the folder the copied program's libraries are in into the copy's
// library folder block, so that the copy runs with the libraries of the
// installation or build it was made from.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace installer {

// Where the block's folder bytes begin, when the file holds the block once.
std::optional<std::size_t> FindLibraryFolder(std::span<const std::uint8_t> file);
std::string ReadLibraryFolder(std::span<const std::uint8_t> file, std::size_t at);
// False when the folder does not fit the block (the file is left as it was).
bool WriteLibraryFolder(std::span<std::uint8_t> file, std::size_t at, const std::string& folder);

// The folder, as an absolute path, of the libraries the program at `program`
// runs with: its own folder, the installed library folder beside it, or the
// folder already recorded in it (a copy of a copy); empty when none holds a
// library.
std::string LibrariesOfProgram(const std::string& program, const std::string& recorded);

}  // namespace installer
