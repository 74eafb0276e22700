#include "host/outputs/output_checks.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "host/outputs/file_outputs.h"
#include "host/outputs/output_open.h"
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

// What a file name stands for, to find two names of one file: the file
// itself where it exists, and the folder and name it is written as. Devices
// such as /dev/null take any number of outputs and have neither.
struct FileIdentity {
  std::optional<std::pair<dev_t, ino_t>> file;
  bool linked = false;  // the file has other names (hard links)
  std::optional<OutputPlace> place;
};

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  FileIdentity identity;
  struct stat st {};
  const bool exists = path == STREAM_NAME ? ::fstat(STDOUT_FILENO, &st) == 0 : ::stat(path.c_str(), &st) == 0;
  // A folder is no output's file; the check of each output says so.
  if (exists && (S_ISCHR(st.st_mode) || S_ISDIR(st.st_mode))) return std::nullopt;
  if (exists) {
    identity.file = std::pair{st.st_dev, st.st_ino};
    identity.linked = st.st_nlink > 1;
  }
  identity.place = PlaceOfOutput(path);
  return identity;
}

// Two outputs write one file when they name one place, or when they reach
// one file and a name of it is not known or it has several. (One inode of
// two names with a single link each is a file that another run replaced
// between the looks, its inode given again.)
bool OneFile(const FileIdentity& a, const FileIdentity& b) {
  if (a.place && b.place && *a.place == *b.place) return true;
  const bool namedApart = a.place && b.place && !a.linked && !b.linked;
  return a.file && b.file && *a.file == *b.file && !namedApart;
}

std::string OptionOf(const NamedOutput& output) { return "--" + std::string(output.output->option.name); }

std::string TwoNamesOfOneFile(const std::vector<NamedOutput>& outputs) {
  std::vector<std::pair<FileIdentity, const NamedOutput*>> seen;
  for (const NamedOutput& output : outputs) {
    const std::optional<FileIdentity> identity = IdentityOf(output.file);
    if (!identity) continue;
    for (const auto& [other, first] : seen) {
      if (OneFile(other, *identity)) {
        return "will not write " + output.file + ": " + OptionOf(*first) + " and " + OptionOf(output) +
               " name one file";
      }
    }
    seen.emplace_back(*identity, &output);
  }
  return {};
}

std::string ModuleProblem(const std::string& path, const std::vector<std::string>& modules) {
  const std::optional<struct stat> output = path == STREAM_NAME ? std::nullopt : StatOf(path);
  for (const std::string& module : modules) {
    const std::optional<struct stat> m = StatOf(module);
    if (output && m && S_ISREG(m->st_mode) && SameFile(*output, *m)) {
      return "will not write " + path + ": it is the module being played";
    }
  }
  return {};
}

std::string StreamProblem(const NamedOutput& output) {
  if (!output.output->streams) return "cannot write -: " + OptionOf(output) + " has no stream; name ./- for a file called -";
  if (::isatty(STDOUT_FILENO) == 1) return "will not write " + OptionOf(output) + " to standard output: it is a terminal";
  return {};
}

std::string OpenProblem(const std::string& path) {
  if (IsRefusedLink(path)) {
    return "will not write " + path + ": it is a link that another user made in a folder that every user may write to";
  }
  const int error = OutputOpenProblem(path);
  if (error == 0) return {};
  const std::string problem = "cannot write " + path + ": " + std::strerror(error);
  return error == EISDIR ? problem + " (a folder takes the files of a list of modules)" : problem;
}

std::string OutputProblem(const NamedOutput& output, const std::vector<std::string>& modules) {
  if (output.file == STREAM_NAME) return StreamProblem(output);
  if (output.output->nameProblem) {
    if (std::string problem = output.output->nameProblem(output.file); !problem.empty()) return problem;
  }
  if (std::string problem = ModuleProblem(output.file, modules); !problem.empty()) return problem;
  return OpenProblem(output.file);
}

// A name not yet made that reads as one file of the output: it ends in the
// output's extension, or is a good name for one module's file.
bool LooksLikeOneFile(const NamedOutput& output) {
  const std::string_view extension = output.output->extension;
  if (extension.empty()) return output.output->nameProblem && output.output->nameProblem(output.file).empty();
  const std::string& name = output.file;
  return name.size() > extension.size() &&
         strcasecmp(name.c_str() + name.size() - extension.size(), std::string(extension).c_str()) == 0;
}

}  // namespace

std::vector<std::string> OutputPaths(const HostOptions& options) {
  std::vector<std::string> paths;
  for (const NamedOutput& output : NamedOutputs(options)) paths.push_back(output.file);
  return paths;
}

std::string CheckOutputFiles(const HostOptions& options) {
  const std::vector<NamedOutput> outputs = NamedOutputs(options);
  if (std::string problem = TwoNamesOfOneFile(outputs); !problem.empty()) return problem;
  const std::vector<std::string> modules = ModuleCandidates(options);
  for (const NamedOutput& output : outputs) {
    if (std::string problem = OutputProblem(output, modules); !problem.empty()) return problem;
  }
  return {};
}

std::string CheckListOutputs(const HostOptions& options) {
  for (const NamedOutput& output : NamedOutputs(options)) {
    const std::optional<struct stat> st = output.file == STREAM_NAME ? std::nullopt : StatOf(output.file);
    const bool file = output.file == STREAM_NAME || (st && !S_ISDIR(st->st_mode)) ||
                      (!st && LooksLikeOneFile(output));
    if (file) {
      return OptionOf(output) + "=" + output.file + " names one file, but a list of modules writes one file per " +
             "module: name a folder (it takes FOLDER/NAME" + output.listSuffix + ")";
    }
  }
  return {};
}

bool NameStreamedOutputs(HostOptions& options) {
  struct stat out {};
  const bool outIsFile = ::fstat(STDOUT_FILENO, &out) == 0 && !S_ISCHR(out.st_mode);
  bool streams = false;
  for (const FileOutput& row : FileOutputs()) {
    if (!row.streams) continue;
    for (const OutputSlot& slot : row.slots(options)) {
      const std::optional<struct stat> st = slot.file->empty() ? std::nullopt : StatOf(*slot.file);
      if (outIsFile && st && SameFile(*st, out)) *slot.file = STREAM_NAME;
      streams = streams || *slot.file == STREAM_NAME;
    }
  }
  return streams;
}

}  // namespace host
