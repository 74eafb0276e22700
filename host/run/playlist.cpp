/*
 * Turns the command line into a list of modules and sums up what became of them. PlaylistModules
 * expands directories, ShuffleModules can reorder the result, OptionsForModule builds the options
 * of a single run, and ListSummary counts the outcomes afterwards. What carries over from one
 * module to the next is the caller's set of used names, so one list has to pass the same set each
 * time.
 */
#include "host/run/playlist.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>

#include "host/outputs/file_outputs.h"
#include "host/run/module_guess.h"

namespace host {

namespace fs = std::filesystem;

namespace {

bool IsDirectory(const std::string& path) {
  // With an error code the check does not throw; a path that cannot be examined counts as no
  // directory.
  std::error_code error;
  return fs::is_directory(path, error);
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    if (entry.is_regular_file(error)) files.push_back(entry.path().string());
  }
  // Directory iteration has no fixed order; sorting gives a seeded shuffle the same list to start
  // from.
  std::sort(files.begin(), files.end());
  return files;
}

// The module's name without its folder and extension, once per list.
std::string UniqueName(const std::string& module, std::set<std::string>& used) {
  const std::string stem = fs::path(module).stem().string();
  std::string name = stem;
  // Two files with the stem song give song and song-2; a later one whose own stem is song-2
  // becomes song-2-2.
  for (int n = 2; !used.insert(name).second; ++n) name = stem + "-" + std::to_string(n);
  return name;
}

// A file option's value is a directory, made when it is missing.
std::string InDirectory(const std::string& dir, const std::string& file) {
  std::error_code error;
  fs::create_directories(dir, error);
  return (fs::path(dir) / file).string();
}

}  // namespace

Playlist PlaylistModules(const std::vector<std::string>& tail) {
  Playlist list;
  for (std::size_t i = 1; i < tail.size(); ++i) {
    if (!IsDirectory(tail[i])) {
      list.modules.push_back(tail[i]);
      continue;
    }
    for (const std::string& file : FilesIn(tail[i])) {
      if (std::string reason = WhyFileIsNoModule(file); !reason.empty()) {
        list.skipped.push_back({file, std::move(reason)});
      } else {
        list.modules.push_back(file);
      }
    }
  }
  return list;
}

// Files are counted here, not checked: a directory holding only files that are no modules is still
// a playlist, and PlaylistModules then returns an empty module list.
bool IsPlaylist(const std::vector<std::string>& tail) {
  // An empty directory goes to the program as a name, which it cannot open.
  return tail.size() > 2 || (tail.size() == 2 && IsDirectory(tail[1]) && !FilesIn(tail[1]).empty());
}

void ShuffleModules(std::vector<std::string>& modules, std::uint32_t seed) {
  // Fisher-Yates on the standard's fixed generator: the distributions of
  // the library may differ between versions, this may not.
  std::mt19937 random(seed);
  // The last open place swaps with one from 0 up to itself: for i = 3, index 2 with 0, 1 or 2.
  for (std::size_t i = modules.size(); i > 1; --i) std::swap(modules[i - 1], modules[random() % i]);
}

HostOptions OptionsForModule(const HostOptions& options, const std::string& module, std::set<std::string>& used) {
  HostOptions o = options;
  o.tail = {options.tail.empty() ? std::string() : options.tail[0], module};
  const std::string name = UniqueName(module, used);
  // The slots are taken from the copy, so the caller's directories stay as they are for the next
  // module.
  for (const OutputSlot& slot : OutputSlots(o)) *slot.file = InDirectory(*slot.file, name + slot.listSuffix);
  return o;
}

bool EndsList(const ModuleResult& result) {
  return result.outcome == ModuleOutcome::STOPPED || result.outcome == ModuleOutcome::WRITE_FAILED;
}

std::string ListSummary(const std::vector<ModuleResult>& results, const ListEnd& end) {
  auto count = [&](ModuleOutcome outcome) {
    return static_cast<std::size_t>(std::count_if(results.begin(), results.end(),
                                                  [outcome](const ModuleResult& r) { return r.outcome == outcome; }));
  };
  using std::to_string;
  std::string line = to_string(end.listed) + (end.listed == 1 ? " module: " : " modules: ") +
                     to_string(count(ModuleOutcome::PLAYED)) + " " + end.done + ", " +
                     to_string(count(ModuleOutcome::UNREADABLE)) + " could not be read, " +
                     to_string(count(ModuleOutcome::WRITE_FAILED)) + " failed to write";
  if (const std::size_t stopped = count(ModuleOutcome::STOPPED)) line += ", " + to_string(stopped) + " stopped";
  // With 5 listed and 3 results, one of them NOT_PLAYED, this gives 5 - 3 + 1 = 3. The arithmetic
  // is unsigned, so results must not outnumber end.listed.
  if (const std::size_t notPlayed = end.listed - results.size() + count(ModuleOutcome::NOT_PLAYED)) {
    line += ", " + to_string(notPlayed) + " not played";
  }
  if (end.skipped > 0) line += "; " + to_string(end.skipped) + (end.skipped == 1 ? " file" : " files") + " left out as no module";
  if (end.seed) line += "; shuffled with --seed=" + to_string(*end.seed);
  return line + "\n";
}

}  // namespace host
