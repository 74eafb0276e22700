#include "host/text_dump.h"

#include <iostream>

#include "host/text_file.h"

namespace host {

void TextDump::VideoModeWillChange(std::uint8_t /*oldMode*/, std::uint8_t /*newMode*/) {
  // The BIOS still shows the old mode here.
  if (machine_.video.IsTextMode()) beforeModeChange_ = TextScreen::Capture(machine_.video);
}

void TextDump::Finish(const RunEnd& /*end*/) {
  const TextScreen dump = beforeModeChange_        ? *beforeModeChange_
                          : machine_.video.IsTextMode() ? TextScreen::Capture(machine_.video)
                                                        : TextScreen::Blank();
  failed_ = !WriteTextFile(path_, dump.ToUtf8());
  if (failed_) std::cerr << "tonvala: cannot write the text dump to " << path_ << "\n";
}

}  // namespace host
