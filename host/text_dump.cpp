#include "host/text_dump.h"

#include <fstream>
#include <iostream>

namespace host {

void TextDump::VideoModeWillChange(std::uint8_t /*oldMode*/, std::uint8_t /*newMode*/) {
  // The BIOS still shows the old mode here.
  if (machine_.video.IsTextMode()) beforeModeChange_ = TextScreen::Capture(machine_.video);
}

void TextDump::Finish(const RunEnd& /*end*/) {
  const TextScreen dump = beforeModeChange_        ? *beforeModeChange_
                          : machine_.video.IsTextMode() ? TextScreen::Capture(machine_.video)
                                                        : TextScreen::Blank();
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  out << dump.ToUtf8();
  if (!out) std::cerr << "tonvala: cannot write the text dump to " << path_ << "\n";
}

}  // namespace host
