/*
 * Builds the installer's help text from INSTALLER_OPTIONS: a usage line, then each option's flag
 * padded to a column, with its help wrapped beside it by Filled.
 */
#include "installer/usage.h"

namespace installer {

namespace {

constexpr std::size_t FLAG_WIDTH = 18;
constexpr std::size_t LINE_WIDTH = 80;

// `text` word by word after `line`, continued on lines indented to the
// help column, none longer than LINE_WIDTH where a word allows.
std::string Filled(std::string line, std::string_view text) {
  std::string out;
  const std::size_t indent = 2 + FLAG_WIDTH;
  bool first = true;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    start = end + 1;
    // The 1 is the space before the word. The first word is never moved down, so a flag keeps some
    // help on its line, however long the word is.
    if (!first && line.size() + 1 + word.size() > LINE_WIDTH) {
      out += line + "\n";
      line = std::string(indent, ' ');
    } else if (!first) {
      line += ' ';
    }
    line += word;
    first = false;
  }
  return out + line + "\n";
}

}  // namespace

std::string InstallerUsage() {
  std::string text = "usage: tonvala-install " + std::string(INSTALLER_SYNOPSIS) + "\n";
  for (const InstallerOption& option : INSTALLER_OPTIONS) {
    std::string flag = std::string(option.name);
    if (!option.argument.empty()) flag += "=" + std::string(option.argument);
    // "--rate=HZ" has 9 characters and gets 9 spaces; a flag of 18 or more still gets one.
    text += Filled("  " + flag + std::string(flag.size() < FLAG_WIDTH ? FLAG_WIDTH - flag.size() : 1, ' '),
                   option.help);
  }
  return text;
}

}  // namespace installer
