// tonvala-install: shows and changes the output rate installed in a player.
//
//   tonvala-install [--rate=HZ] [--list] PROGRAM [COPY]
//
// Exit status: 0 done; 1 a file could not be read or written, or holds no
// single install block; 2 a command line it does not understand, or a rate
// the card cannot make.
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "installer/install_values.h"
#include "installer/library_folder.h"
#include "installer/usage.h"
#include "installer/program_file.h"

namespace {

constexpr const char* NAME = "tonvala-install";
constexpr int EXIT_FILE = 1;
constexpr int EXIT_USAGE = 2;


// Rates that --list shows the card's neighbours of.
constexpr std::array<std::uint32_t, 7> COMMON_RATES = {8000, 11025, 16000, 22050, 32000, 33075, 44100};

struct Request {
  std::optional<std::uint32_t> rate;
  bool list = false;
  bool help = false;
  std::string program, copy;
  std::string error;  // the one line for a command line not understood
};

std::optional<std::uint32_t> ParseRate(const std::string& text) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(text));
}

Request Parse(int argc, char** argv) {
  Request r;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      r.help = true;
    } else if (a == "--list") {
      r.list = true;
    } else if (a.rfind("--rate=", 0) == 0) {
      r.rate = ParseRate(a.substr(7));
      if (!r.rate) r.error = "invalid rate in '" + a + "' (a whole number of Hz)";
    } else if (a.rfind("-", 0) == 0 && a.size() > 1) {
      r.error = "unknown option '" + a + "'";
    } else {
      names.push_back(a);
    }
    if (!r.error.empty()) return r;
  }
  if (r.help) return r;
  if (names.size() > 2) {
    r.error = "too many names: PROGRAM and at most one COPY";
  } else if (names.empty() && !r.list) {
    r.error = "no PROGRAM given";
  } else if (names.size() == 2 && !r.rate) {
    r.error = "a COPY needs --rate=HZ";
  } else if (names.empty() && r.rate) {
    r.error = "--rate needs a PROGRAM";
  }
  if (!names.empty()) r.program = names[0];
  if (names.size() == 2) r.copy = names[1];
  return r;
}

void PrintLines(const std::vector<std::string>& lines, const char* indent) {
  for (const std::string& line : lines) std::printf("%s%s\n", indent, line.c_str());
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ignored;
  return a == b || std::filesystem::equivalent(a, b, ignored);
}

// In place, a program reached through a symbolic link is installed in the
// file the link leads to, beside it, so that the link keeps working.
std::string InPlaceTarget(const std::string& program) {
  std::error_code failed;
  const std::filesystem::path real = std::filesystem::canonical(program, failed);
  return failed ? program : real.string();
}

// A copy runs with the libraries of the program it was made from.
void RecordLibraries(const std::string& program, std::span<std::uint8_t> bytes) {
  const std::optional<std::size_t> at = installer::FindLibraryFolder(bytes);
  if (!at) return;
  const std::string folder = installer::LibrariesOfProgram(program, installer::ReadLibraryFolder(bytes, *at));
  if (!folder.empty() && installer::WriteLibraryFolder(bytes, *at, folder)) {
    std::printf("  libraries      from %s\n", folder.c_str());
  }
}

// Shows the block of PROGRAM and, when asked, writes the values for the rate.
int Install(const Request& r) {
  installer::ProgramFile file = installer::ReadProgramFile(r.program);
  const installer::MarkerSearch found = installer::FindMarker(file.bytes);
  if (!found.offset) {
    std::fprintf(stderr, "%s: %s: %s\n", NAME, r.program.c_str(), found.problem.c_str());
    return EXIT_FILE;
  }
  const std::size_t bodyAt = *found.offset + installer::MARKER_SIZE;
  auto body = std::span(file.bytes).subspan(bodyAt, installer::BODY_SIZE);
  const installer::InstallValues current = installer::ReadValues(body);
  std::printf("%s: install block at file offset %zu\n", r.program.c_str(), *found.offset);
  PrintLines(installer::DescribeValues(current), "  ");
  if (!r.rate) return EXIT_SUCCESS;
  const installer::InstallValues values = *installer::PlanRate(*r.rate, installer::BuildOf(current)).values;

  const bool inPlace = r.copy.empty() || SameFile(r.copy, r.program);
  const std::string target = inPlace ? InPlaceTarget(r.program) : r.copy;
  const std::string backup = target + ".bak";
  const bool backedUp = inPlace && installer::CreateFileOnce(backup, file.bytes, file.mode);
  installer::WriteValues(values, body);
  std::printf("%s: installed for %u Hz (written as %u Hz)\n", target.c_str(), *r.rate, values.outputRate);
  if (!inPlace) RecordLibraries(r.program, file.bytes);
  installer::ReplaceFile(target, file.bytes, file.mode);
  if (backedUp) std::printf("%s: the program as it was\n", backup.c_str());
  if (inPlace && !backedUp) std::printf("%s: kept from before, the program as it first was\n", backup.c_str());
  PrintLines(installer::DescribeValues(values), "  ");
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file size limit a write fails and the new file is removed,
  // instead of the process ending with half a file beside the program.
  std::signal(SIGXFSZ, SIG_IGN);
  const Request r = Parse(argc, argv);
  if (!r.error.empty()) {
    std::fprintf(stderr, "%s: %s (see --help)\n", NAME, r.error.c_str());
    return EXIT_USAGE;
  }
  if (r.help) {
    std::fputs(installer::InstallerUsage().c_str(), stdout);
    return EXIT_SUCCESS;
  }
  if (r.rate) {
    const installer::RatePlan plan = installer::PlanRate(*r.rate);
    if (!plan.values) {
      std::fprintf(stderr, "%s: %s\n", NAME, plan.refusal.c_str());
      return EXIT_USAGE;
    }
  }
  if (r.list) PrintLines(installer::ListRates(COMMON_RATES), "");
  if (r.program.empty()) return EXIT_SUCCESS;
  try {
    return Install(r);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", NAME, e.what());
    return EXIT_FILE;
  }
}
