/*
 * Writes the screen text handed over by the base class as UTF-8, and keeps a failed write for
 * WriteFailed.
 */
#include "host/outputs/text_dump.h"

#include <iostream>

#include "host/outputs/text_file.h"

namespace host {

TextDump::TextDump(platform::Machine& machine, std::string path)
    : ExitText(machine, [this, path = std::move(path)](const TextScreen& dump) {
        failed_ = !WriteTextFile(path, dump.ToUtf8());
        if (failed_) std::cerr << "tonvala: cannot write the text dump to " << path << "\n";
      }) {}

}  // namespace host
