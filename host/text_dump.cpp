#include "host/text_dump.h"

#include <fstream>
#include <iostream>

namespace host {

namespace {
void WriteTextDump(const std::string& path, const TextScreen& dump) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << dump.ToUtf8();
  if (!out) std::cerr << "tonvala: cannot write the text dump to " << path << "\n";
}
}  // namespace

TextDump::TextDump(platform::Machine& machine, std::string path)
    : ExitText(machine, [path = std::move(path)](const TextScreen& dump) { WriteTextDump(path, dump); }) {}

}  // namespace host
