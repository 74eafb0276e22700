// Writes straight to a file descriptor, past the streams' buffers, until all
// is written or the descriptor refuses.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace host {

inline void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace host
