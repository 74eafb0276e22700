#include "installer/usage.h"

namespace installer {

std::string InstallerUsage() {
  constexpr std::size_t FLAG_WIDTH = 18;
  std::string text = "usage: tonvala-install " + std::string(INSTALLER_SYNOPSIS) + "\n";
  for (const InstallerOption& option : INSTALLER_OPTIONS) {
    std::string flag = std::string(option.name);
    if (!option.argument.empty()) flag += "=" + std::string(option.argument);
    text += "  " + flag + std::string(flag.size() < FLAG_WIDTH ? FLAG_WIDTH - flag.size() : 1, ' ') +
            std::string(option.help) + "\n";
  }
  return text;
}

}  // namespace installer
