/*
 * Cuts a text into lines and gives each the module's name, placed after a known program prefix or
 * after one added here.
 */
#include "host/run/module_lines.h"

namespace host {

namespace {
// The host's lines begin with the program's name; some say "tonvala" in
// both programs.
constexpr std::string_view HOST_PREFIX = "tonvala: ";

bool StartsWith(std::string_view text, std::string_view start, std::size_t at = 0) {
  return text.size() >= at && text.substr(at).starts_with(start);
}

std::string Named(std::string_view line, const std::string& program, const std::string& module) {
  const std::string own = program + ": ";
  std::size_t after = 0;
  if (StartsWith(line, own)) {
    after = own.size();
  } else if (StartsWith(line, HOST_PREFIX)) {
    after = HOST_PREFIX.size();
  }
  // With program "tonvala" and module "A.MOD", "tonvala: bad" becomes "tonvala: A.MOD: bad", and a
  // second pass leaves that as it is; a bare "bad" gets both names.
  if (after > 0 && StartsWith(line, module + ": ", after)) return std::string(line);
  if (after == 0) return own + module + ": " + std::string(line);
  return std::string(line.substr(0, after)) + module + ": " + std::string(line.substr(after));
}
}  // namespace

std::string NamedLines(const std::string& text, const std::string& program, const std::string& module) {
  std::string named;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The newline stays with its line, so a last line without one gains none.
    end = end == std::string::npos ? text.size() : end + 1;
    named += Named(std::string_view(text).substr(start, end - start), program, module);
    start = end;
  }
  return named;
}

}  // namespace host
