#include "host/native/libraries.h"

#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/native/library_entries.h"
#include "host/native/trusted_file.h"

// Filled in a copy by tonvala-install: the marker, then the folder of the
// libraries of the program it copied. Volatile, since the file's bytes, not
// the compiler, decide what it holds.
extern "C" {
[[gnu::used]] volatile char TonvalaLibraryFolderBlock[host::LIBRARY_FOLDER_MARKER.size() + host::LIBRARY_FOLDER_SIZE] =
    "Tonvala libraries:";
}

namespace host {

namespace {
namespace fs = std::filesystem;

fs::path RecordedFolder() {
  std::string folder;
  for (std::size_t i = LIBRARY_FOLDER_MARKER.size();
       i < sizeof TonvalaLibraryFolderBlock && TonvalaLibraryFolderBlock[i] != 0; ++i) {
    folder += TonvalaLibraryFolderBlock[i];
  }
  return folder;
}

// Where the libraries are looked for: the program's own folder, the
// installed library folder beside it, then the folder a copy was given by
// tonvala-install. No build folder is compiled in, and neither the current
// folder nor the environment has a say: a library runs as the program.
std::vector<fs::path> LibraryFolders() {
  std::vector<fs::path> candidates;
  std::error_code failed;
  const fs::path program = fs::read_symlink("/proc/self/exe", failed);
  if (!failed) {
    candidates.push_back(program.parent_path());
    candidates.push_back((program.parent_path() / INSTALLED_LIBRARY_FOLDER).lexically_normal());
  }
  if (const fs::path recorded = RecordedFolder(); recorded.is_absolute()) candidates.push_back(recorded);
  std::vector<fs::path> folders;
  for (const fs::path& folder : candidates) {
    const bool seen = std::any_of(folders.begin(), folders.end(), [&](const fs::path& f) {
      std::error_code ignored;
      return f == folder || fs::equivalent(f, folder, ignored);
    });
    if (!seen) folders.push_back(folder);
  }
  return folders;
}

// The table a library's entry returns, or null and why not. The first
// folder that holds the file decides; a library once loaded stays for the
// life of the process, since the devices it made may outlive any one run.
template <class Entries>
struct Library {
  const Entries* entries = nullptr;
  std::string problem;
};

template <class Entries>
Library<Entries> LoadLibrary(const char* file, const char* entry) {
  for (const fs::path& folder : LibraryFolders()) {
    const fs::path path = folder / file;
    std::error_code failed;
    if (!fs::exists(fs::symlink_status(path, failed))) continue;
    // Checked before dlopen, which runs the file's constructors.
    if (std::string why = WhyNotTrusted(path); !why.empty()) return {nullptr, why};
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      return {nullptr, why ? why : path.string() + ": cannot be loaded"};
    }
    const auto find = reinterpret_cast<const Entries* (*)()>(dlsym(handle, entry));
    const Entries* entries = find ? find() : nullptr;
    if (entries && entries->interface == LIBRARY_INTERFACE) return {entries, {}};
    dlclose(handle);
    return {nullptr, path.string() + ": not a library of this program"};
  }
  return {nullptr, std::string(file) + " is not installed beside the program"};
}

const Library<SdlEntries>& SdlLibrary() {
  static const Library<SdlEntries> library = LoadLibrary<SdlEntries>(SDL_LIBRARY_FILE, SDL_LIBRARY_ENTRY);
  return library;
}

const Library<PulseEntries>& PulseLibrary() {
  static const Library<PulseEntries> library = LoadLibrary<PulseEntries>(PULSE_LIBRARY_FILE, PULSE_LIBRARY_ENTRY);
  return library;
}

// The sound server is used directly unless the user asked SDL for another
// driver.
bool TryPulse() {
  const char* asked = std::getenv("SDL_AUDIODRIVER");
  return !asked || strcasecmp(asked, "pulseaudio") == 0 || strcasecmp(asked, "pulse") == 0;
}

// Asks the loaded library to open one of its devices.
template <class Device, class Open>
std::unique_ptr<Device> OpenFromSdl(Open open, std::string& problem) {
  const Library<SdlEntries>& library = SdlLibrary();
  if (!library.entries) {
    problem = library.problem;
    return nullptr;
  }
  return (library.entries->*open)(problem);
}

VideoLibrary MakeVideoLibrary() {
  const Library<VideoEntries> library = LoadLibrary<VideoEntries>(VIDEO_LIBRARY_FILE, VIDEO_LIBRARY_ENTRY);
  if (library.entries) return {library.entries->refusal, library.entries->open};
  const std::string why = library.problem;
  return {[why](const std::string& path) { return "cannot write " + path + ": no video libraries (" + why + ")"; },
          nullptr};
}
}  // namespace

std::unique_ptr<ScreenWindow> OpenScreenWindow(std::string& problem) {
  return OpenFromSdl<ScreenWindow>(&SdlEntries::openWindow, problem);
}

// Without a server (or its library) SDL's own drivers are tried, and what
// they say is what the user hears of it.
std::unique_ptr<SoundDevice> OpenSoundDevice(std::string& problem) {
  if (TryPulse()) {
    const Library<PulseEntries>& pulse = PulseLibrary();
    if (pulse.entries) {
      if (std::unique_ptr<SoundDevice> device = pulse.entries->openSound(problem)) return device;
    }
  }
  return OpenFromSdl<SoundDevice>(&SdlEntries::openSound, problem);
}

const VideoLibrary* LoadedVideoLibrary() {
  static const VideoLibrary library = MakeVideoLibrary();
  return &library;
}

const SoundFileLibrary* LoadedFlacLibrary() {
  static const SoundFileLibrary library = [] {
    const Library<FlacEntries> flac = LoadLibrary<FlacEntries>(FLAC_LIBRARY_FILE, FLAC_LIBRARY_ENTRY);
    return flac.entries ? SoundFileLibrary{{}, flac.entries->open} : SoundFileLibrary{flac.problem, nullptr};
  }();
  return &library;
}

const PictureFileLibrary* LoadedPngLibrary() {
  static const PictureFileLibrary library = [] {
    const Library<PngEntries> png = LoadLibrary<PngEntries>(PNG_LIBRARY_FILE, PNG_LIBRARY_ENTRY);
    return png.entries ? PictureFileLibrary{{}, png.entries->write} : PictureFileLibrary{png.problem, nullptr};
  }();
  return &library;
}

}  // namespace host
