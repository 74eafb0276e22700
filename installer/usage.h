// tonvala-install's command line as --help and its manual page show it.
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace installer {

struct InstallerOption {
  std::string_view name;      // "--rate", or a word of the command line
  std::string_view argument;  // "HZ", empty for a switch or a word
  std::string_view help;
};

inline constexpr std::string_view INSTALLER_SYNOPSIS = "[--rate=HZ] [--list] PROGRAM [COPY]";

inline constexpr InstallerOption INSTALLER_OPTIONS[] = {
    {"PROGRAM", "", "alone: show the output rate installed in PROGRAM"},
    {"--rate", "HZ",
     "install HZ: into COPY, or into PROGRAM after keeping PROGRAM.bak (a PROGRAM.bak already there is kept: the "
     "program as it first was); a PROGRAM reached through a symbolic link is installed in the file the link leads to"},
    {"--list", "", "the rates the card makes near common ones"},
    {"--help", "", "show this text"},
};

std::string InstallerUsage();

}  // namespace installer
