// While it lives, what is written to one file descriptor (standard output or
// standard error, through any stream or none) goes into memory instead; Take
// puts the descriptor back and returns what came. Captures nest: an inner
// one hands what it caught to the outer one's memory.
#pragma once
#include <string>

namespace host {

class FdCapture {
 public:
  explicit FdCapture(int fd);
  ~FdCapture();
  FdCapture(const FdCapture&) = delete;
  FdCapture& operator=(const FdCapture&) = delete;

  // The bytes written since the capture began; the descriptor is its own again.
  std::string Take();

 private:
  void Restore();

  int fd_;
  int saved_ = -1;   // the descriptor as it was
  int memory_ = -1;  // where its bytes go meanwhile
};

}  // namespace host
