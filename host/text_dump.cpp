/*
 * Passes each coming mode change to the at-exit capture, then writes the screen that capture
 * yields as UTF-8 and keeps whether writing failed.
 */
#include "host/text_dump.h"

#include <iostream>

#include "host/text_file.h"

namespace host {

void TextDump::VideoModeWillChange(std::uint8_t /*oldMode*/, std::uint8_t /*newMode*/) {
  atExit_.ModeWillChange(machine_.video);
}

void TextDump::Finish(const RunEnd& /*end*/) {
  const TextScreen dump = atExit_.Take(machine_.video);
  failed_ = !WriteTextFile(path_, dump.ToUtf8());
  if (failed_) std::cerr << "tonvala: cannot write the text dump to " << path_ << "\n";
}

}  // namespace host
