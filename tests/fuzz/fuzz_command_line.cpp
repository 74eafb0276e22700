// libFuzzer entry for the host's command line: the input is the arguments,
// separated by NUL bytes. Each line goes through the option table; a line
// that is understood becomes the DOS command tail and, in a scratch folder
// with a few modules and folders, the list of modules with each module's
// own options and file names.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/run/options.h"
#include "host/run/playlist.h"
#include "platform/dos_process.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t MAX_ARGS = 24;

// A scratch folder for the run: two modules, a folder with two more, an
// empty folder. Names on the line are taken inside it (without changing the
// current folder, where libFuzzer keeps its files). Option values that name
// folders make them there, so it is emptied of everything else now and then.
class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/fuzz-command-line-XXXXXX";
    root_ = mkdtemp(pattern);
    Fill();
  }
  ~Scratch() {
    std::error_code error;
    fs::remove_all(root_, error);
  }
  std::string In(const std::string& name) const { return (root_ / name).string(); }
  void Tidy() {
    if (++runs_ % 1000 != 0) return;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root_, error)) fs::remove_all(entry.path(), error);
    Fill();
  }

 private:
  void Fill() {
    fs::create_directories(root_ / "SONGS");
    fs::create_directories(root_ / "EMPTY");
    for (const char* name : {"A.MOD", "B.MOD", "SONGS/C.MOD", "SONGS/D.MOD"}) std::ofstream(root_ / name) << "M.K.";
  }
  fs::path root_;
  unsigned runs_ = 0;
};

// Names stay inside the scratch folder.
bool StaysInside(const std::string& arg) {
  return !arg.empty() && arg[0] != '/' && arg.find("..") == std::string::npos && arg.find('~') == std::string::npos;
}

bool FilesStayInside(const host::HostOptions& o) {
  for (const std::string* file : {&o.wav, &o.textDump, &o.report, &o.screenshot, &o.video}) {
    if (!file->empty() && !StaysInside(*file)) return false;
  }
  for (const auto& [seconds, file] : o.screenshotsAt) {
    if (!StaysInside(file)) return false;
  }
  for (std::size_t i = 1; i < o.tail.size(); ++i) {
    if (!StaysInside(o.tail[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scratch scratch;
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != 0) {
      args.back() += static_cast<char>(data[i]);
    } else if (args.size() < MAX_ARGS) {
      args.emplace_back();
    }
  }
  const host::ParsedOptions parsed = host::ParseHostOptions(args);
  if (!parsed.error.empty()) return 0;
  const host::HostOptions& o = parsed.options;
  if (o.help) (void)host::UsageText("tonvala");

  const std::string characters = host::CommandTailCharacters(o.tail);
  const std::vector<std::uint8_t> tail = platform::DosProcess::BuildCommandTail(
      {reinterpret_cast<const std::uint8_t*>(characters.data()), characters.size()});
  if (tail.size() != 128 || tail[0] > platform::DosProcess::MAX_TAIL_CHARACTERS || tail[1 + tail[0]] != 0x0D) std::abort();

  if (!FilesStayInside(o)) return 0;
  scratch.Tidy();
  host::HostOptions inside = o;
  for (std::string* file : {&inside.wav, &inside.textDump, &inside.report, &inside.screenshot, &inside.video}) {
    if (!file->empty()) *file = scratch.In(*file);
  }
  for (auto& [seconds, file] : inside.screenshotsAt) file = scratch.In(file);
  for (std::size_t i = 1; i < inside.tail.size(); ++i) inside.tail[i] = scratch.In(inside.tail[i]);
  if (!host::IsPlaylist(inside.tail)) return 0;
  std::vector<std::string> modules = host::PlaylistModules(inside.tail);
  if (o.shuffle) host::ShuffleModules(modules, o.seed.value_or(1));
  std::set<std::string> used;
  std::set<std::string> outputs;
  for (const std::string& module : modules) {
    const host::HostOptions one = host::OptionsForModule(inside, module, used);
    if (one.tail.size() != 2 || one.tail[1] != module) std::abort();
    // Two modules of a list never write the same file.
    for (const std::string* file : {&one.wav, &one.textDump, &one.report, &one.screenshot}) {
      if (!file->empty() && !outputs.insert(*file).second) std::abort();
    }
  }
  return 0;
}
