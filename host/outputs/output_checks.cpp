#include "host/outputs/output_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/dos_files.h"

namespace host {

namespace {

// Where the module name starts in the command tail: after a separator, the
// eight option characters and a second separator.
constexpr std::size_t TAIL_NAME_START = 10;
// The program adds ".MOD" at the name's end, or at this position in a longer name.
constexpr std::size_t NAME_COMPLETION_AT = 13;

// The host files the program may open as its module: the name, then the
// name with ".MOD".
std::vector<std::string> ModuleCandidates(const HostOptions& options) {
  const std::string tail = CommandTailCharacters(options.tail);
  if (tail.size() <= TAIL_NAME_START) return {};
  const std::string name = tail.substr(TAIL_NAME_START);
  const std::string completed = name.substr(0, std::min(name.size(), NAME_COMPLETION_AT)) + ".MOD";
  return {platform::FindHostFile(name), platform::FindHostFile(completed)};
}

std::optional<struct stat> StatOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the file for writing without changing it; a file that was not there
// is made and removed again.
std::string WritableProblem(const std::string& path) {
  const bool existed = StatOf(path).has_value();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | (existed ? 0 : O_CREAT | O_EXCL), 0666);
  if (fd < 0) return "cannot write " + path + ": " + std::strerror(errno);
  ::close(fd);
  if (!existed) ::unlink(path.c_str());
  return {};
}

}  // namespace

std::vector<std::string> OutputPaths(const HostOptions& options) {
  std::vector<std::string> paths;
  for (const std::string* p : {&options.wav, &options.textDump, &options.screenshot, &options.report}) {
    if (!p->empty()) paths.push_back(*p);
  }
  for (const auto& [seconds, file] : options.screenshotsAt) paths.push_back(file);
  return paths;
}

std::string CheckOutputFiles(const HostOptions& options) {
  const std::vector<std::string> modules = ModuleCandidates(options);
  for (const std::string& path : OutputPaths(options)) {
    const std::optional<struct stat> output = StatOf(path);
    for (const std::string& module : modules) {
      const std::optional<struct stat> m = StatOf(module);
      if (output && m && S_ISREG(m->st_mode) && SameFile(*output, *m)) {
        return "will not write " + path + ": it is the module being played";
      }
    }
    if (std::string problem = WritableProblem(path); !problem.empty()) return problem;
  }
  return {};
}

}  // namespace host
