// Reading a program file whole and putting a changed one in its place.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace installer {

// The file's bytes and its permission bits without setuid, setgid and
// sticky; only a regular file is read, and a FIFO is refused without
// waiting for a writer. Throws std::runtime_error with a
// line that names the file.
struct ProgramFile {
  std::vector<std::uint8_t> bytes;
  mode_t mode = 0;
};
ProgramFile ReadProgramFile(const std::string& path);

// Writes a new file beside `path`, flushes it and renames it over `path`, so
// that `path` holds either its old bytes or all the new ones, never a part.
void ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes, mode_t mode);

// Writes the bytes as `path` only when no file of that name is there yet
// (false then, and `path` is left as it was); the file appears whole or not
// at all.
bool CreateFileOnce(const std::string& path, std::span<const std::uint8_t> bytes, mode_t mode);

}  // namespace installer
