#include "host/native/modules.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/native/module_entries.h"

namespace host {

namespace {
namespace fs = std::filesystem;

// Where modules are looked for: the program's own folder, then the one the
// build put them in, for a copy of the program made elsewhere (an installed
// rate). Neither the current folder nor the environment has a say: a
// module runs as the program.
std::vector<fs::path> ModuleFolders() {
  std::vector<fs::path> folders;
  std::error_code failed;
  const fs::path program = fs::read_symlink("/proc/self/exe", failed);
  if (!failed) folders.push_back(program.parent_path());
#ifdef TONVALA_MODULE_DIR
  const fs::path built = TONVALA_MODULE_DIR;
  if (folders.empty() || !fs::equivalent(folders.front(), built, failed)) folders.push_back(built);
#endif
  return folders;
}

// The table a module's entry returns, or null and why not. The first
// folder that holds the file decides; a module once loaded stays for the
// life of the process, since the devices it made may outlive any one run.
template <class Entries>
struct Module {
  const Entries* entries = nullptr;
  std::string problem;
};

template <class Entries>
Module<Entries> LoadModule(const char* file, const char* entry) {
  for (const fs::path& folder : ModuleFolders()) {
    const fs::path path = folder / file;
    std::error_code failed;
    if (!fs::exists(path, failed)) continue;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      return {nullptr, why ? why : path.string() + ": cannot be loaded"};
    }
    const auto find = reinterpret_cast<const Entries* (*)()>(dlsym(handle, entry));
    const Entries* entries = find ? find() : nullptr;
    if (entries && entries->interface == MODULE_INTERFACE) return {entries, {}};
    dlclose(handle);
    return {nullptr, path.string() + ": not a module of this program"};
  }
  return {nullptr, std::string(file) + " is not installed beside the program"};
}

const Module<SdlEntries>& SdlModule() {
  static const Module<SdlEntries> module = LoadModule<SdlEntries>(SDL_MODULE_FILE, SDL_MODULE_ENTRY);
  return module;
}

const Module<PulseEntries>& PulseModule() {
  static const Module<PulseEntries> module = LoadModule<PulseEntries>(PULSE_MODULE_FILE, PULSE_MODULE_ENTRY);
  return module;
}

// The sound server is used directly unless the user asked SDL for another
// driver.
bool TryPulse() {
  const char* asked = std::getenv("SDL_AUDIODRIVER");
  return !asked || strcasecmp(asked, "pulseaudio") == 0 || strcasecmp(asked, "pulse") == 0;
}

// Asks the loaded module to open one of its devices.
template <class Device, class Open>
std::unique_ptr<Device> OpenFromSdl(Open open, std::string& problem) {
  const Module<SdlEntries>& module = SdlModule();
  if (!module.entries) {
    problem = module.problem;
    return nullptr;
  }
  return (module.entries->*open)(problem);
}

VideoLibrary MakeVideoLibrary() {
  const Module<VideoEntries> module = LoadModule<VideoEntries>(VIDEO_MODULE_FILE, VIDEO_MODULE_ENTRY);
  if (module.entries) return {module.entries->refusal, module.entries->open};
  const std::string why = module.problem;
  return {[why](const std::string& path) { return "cannot write " + path + ": no video libraries (" + why + ")"; },
          nullptr};
}
}  // namespace

std::unique_ptr<ScreenWindow> OpenScreenWindow(std::string& problem) {
  return OpenFromSdl<ScreenWindow>(&SdlEntries::openWindow, problem);
}

// Without a server (or its module) SDL's own drivers are tried, and what
// they say is what the user hears of it.
std::unique_ptr<SoundDevice> OpenSoundDevice(std::string& problem) {
  if (TryPulse()) {
    const Module<PulseEntries>& pulse = PulseModule();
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
    const Module<FlacEntries> module = LoadModule<FlacEntries>(FLAC_MODULE_FILE, FLAC_MODULE_ENTRY);
    return module.entries ? SoundFileLibrary{{}, module.entries->open} : SoundFileLibrary{module.problem, nullptr};
  }();
  return &library;
}

}  // namespace host
