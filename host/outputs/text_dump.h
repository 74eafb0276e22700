// --text-dump: the text screen the user saw last (see ExitText), 25 lines
// of 80 characters in UTF-8.
#pragma once
#include <string>

#include "host/screen/exit_screen.h"

namespace host {

class TextDump : public ExitText {
 public:
  TextDump(platform::Machine& machine, std::string path);
  bool WriteFailed() const override { return failed_; }

 private:
  bool failed_ = false;
};

}  // namespace host
