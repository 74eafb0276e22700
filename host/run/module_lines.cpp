#include "host/run/module_lines.h"

#include <iostream>

namespace host {

namespace {
// The host's lines begin with the program's name; some say "tonvala" in
// both programs.
constexpr const char* HOST_PREFIX = "tonvala: ";

bool StartsWith(const std::string& text, const std::string& start, std::size_t at = 0) {
  return text.compare(at, start.size(), start) == 0;
}
}  // namespace

std::string ModuleLines::Named(const std::string& line, const std::string& program, const std::string& module) {
  const std::string own = program + ": ";
  std::size_t after = 0;
  if (StartsWith(line, own)) {
    after = own.size();
  } else if (StartsWith(line, HOST_PREFIX)) {
    after = std::char_traits<char>::length(HOST_PREFIX);
  }
  if (after > 0 && StartsWith(line, module + ": ", after)) return line;
  if (after == 0) return own + module + ": " + line;
  return line.substr(0, after) + module + ": " + line.substr(after);
}

ModuleLines::Buffer::Buffer(std::streambuf* target, std::string program, std::string module)
    : target_(target), program_(std::move(program)), module_(std::move(module)) {}

void ModuleLines::Buffer::Flush() {
  if (line_.empty()) return;
  const std::string named = Named(line_, program_, module_);
  target_->sputn(named.data(), static_cast<std::streamsize>(named.size()));
  target_->pubsync();
  line_.clear();
}

ModuleLines::Buffer::int_type ModuleLines::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  line_ += traits_type::to_char_type(c);
  if (line_.back() == '\n') Flush();
  return c;
}

std::streamsize ModuleLines::Buffer::xsputn(const char* s, std::streamsize n) {
  for (std::streamsize i = 0; i < n; ++i) overflow(traits_type::to_int_type(s[i]));
  return n;
}

ModuleLines::ModuleLines(std::string program, std::string module)
    : buffer_(std::cerr.rdbuf(), std::move(program), std::move(module)), saved_(std::cerr.rdbuf(&buffer_)) {}

ModuleLines::~ModuleLines() {
  // A line left without its end still goes out, named.
  buffer_.Flush();
  std::cerr.rdbuf(saved_);
}

}  // namespace host
