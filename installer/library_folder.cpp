/*
 * Finds the one library folder block in a program's bytes, reads or replaces the zero-terminated
 * folder in it, and looks for a folder that holds libraries for a program. The offset from
 * FindLibraryFolder points past the marker; reading and writing rely on it and do not check it
 * themselves.
 */
#include "installer/library_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "host/native/library_folder_block.h"

namespace installer {

namespace {
namespace fs = std::filesystem;

bool HoldsALibrary(const fs::path& folder) {
  std::error_code ignored;
  return std::any_of(std::begin(host::LIBRARY_FILES), std::end(host::LIBRARY_FILES),
                     [&](const char* file) { return fs::exists(folder / file, ignored); });
}

}  // namespace

std::optional<std::size_t> FindLibraryFolder(std::span<const std::uint8_t> file) {
  const auto& marker = host::LIBRARY_FOLDER_MARKER;
  const auto matches = [](std::uint8_t byte, char c) { return byte == static_cast<std::uint8_t>(c); };
  const auto first = std::search(file.begin(), file.end(), marker.begin(), marker.end(), matches);
  if (first == file.end()) return std::nullopt;
  const std::size_t at = static_cast<std::size_t>(first - file.begin()) + marker.size();
  if (file.size() - at < host::LIBRARY_FOLDER_SIZE) return std::nullopt;
  if (std::search(first + 1, file.end(), marker.begin(), marker.end(), matches) != file.end()) return std::nullopt;
  return at;
}

std::string ReadLibraryFolder(std::span<const std::uint8_t> file, std::size_t at) {
  const auto folder = file.subspan(at, host::LIBRARY_FOLDER_SIZE);
  return {folder.begin(), std::find(folder.begin(), folder.end(), 0)};
}

bool WriteLibraryFolder(std::span<std::uint8_t> file, std::size_t at, const std::string& folder) {
  // Refusing an exact fit leaves room for at least one closing zero; the fill below also wipes
  // what a longer earlier folder left.
  if (folder.size() >= host::LIBRARY_FOLDER_SIZE) return false;
  const auto block = file.subspan(at, host::LIBRARY_FOLDER_SIZE);
  std::fill(std::copy(folder.begin(), folder.end(), block.begin()), block.end(), 0);
  return true;
}

std::string LibrariesOfProgram(const std::string& program, const std::string& recorded) {
  std::error_code failed;
  // Links are resolved first, so the search starts beside the file itself and not beside a link to
  // it.
  const fs::path real = fs::canonical(program, failed);
  if (failed) return {};
  for (const fs::path& folder : {real.parent_path(), real.parent_path() / host::INSTALLED_LIBRARY_FOLDER,
                                 fs::path(recorded)}) {
    // An empty `recorded` is not absolute and drops out here. The first folder with a library
    // wins, so the recorded one counts last.
    if (folder.is_absolute() && HoldsALibrary(folder)) {
      const fs::path found = fs::canonical(folder, failed);
      if (!failed) return found;
    }
  }
  return {};
}

}  // namespace installer
