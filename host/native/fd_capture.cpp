/*
 * Points a descriptor at an anonymous memory file and keeps a duplicate of its old target, which
 * Restore puts back before Take reads the memory.
 */
#include "host/native/fd_capture.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace host {

namespace {
// Whatever the streams still hold belongs where the descriptor points now.
void FlushStreams() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
}
}  // namespace

FdCapture::FdCapture(int fd) : fd_(fd) {
  FlushStreams();
  memory_ = memfd_create("tonvala-capture", MFD_CLOEXEC);
  saved_ = memory_ >= 0 ? dup(fd_) : -1;
  if (saved_ >= 0) dup2(memory_, fd_);
}

FdCapture::~FdCapture() {
  Restore();
  if (memory_ >= 0) close(memory_);
}

void FdCapture::Restore() {
  if (saved_ < 0) return;
  FlushStreams();
  dup2(saved_, fd_);
  close(saved_);
  // Marks the restore as done, so the destructor's call after Take returns at once.
  saved_ = -1;
}

std::string FdCapture::Take() {
  Restore();
  struct stat st {};
  if (memory_ < 0 || fstat(memory_, &st) != 0 || st.st_size <= 0) return {};
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  // Reads from offset 0 whatever the file position, which the captured writes have moved to the
  // end.
  const ssize_t n = pread(memory_, text.data(), text.size(), 0);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

}  // namespace host
