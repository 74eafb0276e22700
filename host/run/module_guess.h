// A loose look at a file's first bytes, for the files a directory gives a
// list: the program itself plays whatever it is handed, so the host leaves
// out only files that plainly hold no module (a text, a picture, an empty
// file), and lets every damaged module through that the program still plays.
#pragma once
#include <span>
#include <cstdint>
#include <string>

namespace host {

// Why the bytes at the start of a file cannot be a module, or an empty
// string when they may be one. `bytes` holds the file's first bytes (at
// least MODULE_GUESS_BYTES where the file is that long); `fileSize` its size.
std::string WhyNoModule(std::span<const std::uint8_t> bytes, std::uint64_t fileSize);
// The same for a file on the host's disk; a file that does not open is
// left to the program.
std::string WhyFileIsNoModule(const std::string& path);

inline constexpr std::size_t MODULE_GUESS_BYTES = 1084;

}  // namespace host
