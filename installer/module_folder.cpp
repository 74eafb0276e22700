/*
 * Finds, reads and rewrites a folder name kept in a fixed-size block of a program's bytes, and
 * picks the folder a program's modules are in. FindModuleFolder yields the offset that
 * ReadModuleFolder and WriteModuleFolder take; neither checks it, so the whole block must lie
 * within the span. ModulesOfProgram works on the file system alone.
 */
#include "installer/module_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "host/native/module_folder_block.h"

namespace installer {

namespace {
namespace fs = std::filesystem;

bool HoldsAModule(const fs::path& folder) {
  std::error_code ignored;
  return std::any_of(std::begin(host::MODULE_FILES), std::end(host::MODULE_FILES),
                     [&](const char* file) { return fs::exists(folder / file, ignored); });
}

}  // namespace

std::optional<std::size_t> FindModuleFolder(std::span<const std::uint8_t> file) {
  const auto& marker = host::MODULE_FOLDER_MARKER;
  const auto matches = [](std::uint8_t byte, char c) { return byte == static_cast<std::uint8_t>(c); };
  const auto first = std::search(file.begin(), file.end(), marker.begin(), marker.end(), matches);
  if (first == file.end()) return std::nullopt;
  const std::size_t at = static_cast<std::size_t>(first - file.begin()) + marker.size();
  if (file.size() - at < host::MODULE_FOLDER_SIZE) return std::nullopt;
  // A second marker, even one overlapping the first, leaves the block's place ambiguous, so
  // neither is taken.
  if (std::search(first + 1, file.end(), marker.begin(), marker.end(), matches) != file.end()) return std::nullopt;
  return at;
}

std::string ReadModuleFolder(std::span<const std::uint8_t> file, std::size_t at) {
  const auto folder = file.subspan(at, host::MODULE_FOLDER_SIZE);
  return {folder.begin(), std::find(folder.begin(), folder.end(), 0)};
}

bool WriteModuleFolder(std::span<std::uint8_t> file, std::size_t at, const std::string& folder) {
  // A name that fills the block is refused too: ReadModuleFolder ends at the first zero.
  if (folder.size() >= host::MODULE_FOLDER_SIZE) return false;
  const auto block = file.subspan(at, host::MODULE_FOLDER_SIZE);
  std::fill(std::copy(folder.begin(), folder.end(), block.begin()), block.end(), 0);
  return true;
}

std::string ModulesOfProgram(const std::string& program, const std::string& recorded) {
  std::error_code failed;
  const fs::path real = fs::canonical(program, failed);
  if (failed) return {};
  // The first match wins, the recorded folder last; an empty or relative one is skipped, since it
  // would depend on the working directory.
  for (const fs::path& folder : {real.parent_path(), real.parent_path() / host::INSTALLED_MODULE_FOLDER,
                                 fs::path(recorded)}) {
    if (folder.is_absolute() && HoldsAModule(folder)) {
      const fs::path found = fs::canonical(folder, failed);
      if (!failed) return found;
    }
  }
  return {};
}

}  // namespace installer
