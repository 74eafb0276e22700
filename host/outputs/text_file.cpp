/*
 * Writes a whole string to a freshly opened output, going on after interrupted or partial writes.
 */
#include "host/outputs/text_file.h"

#include <unistd.h>

#include <cerrno>

#include "host/outputs/output_open.h"

namespace host {

bool WriteTextFile(const std::string& path, const std::string& text) {
  OutputFile file = OutputFile::Open(path);
  if (!file.ok()) return false;
  const int fd = file.fd();
  std::size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    // If 4 of 10 bytes were taken, the next call writes 6 from offset 4.
    done += static_cast<std::size_t>(n);
  }
  // Close comes first so that it also runs after a failed write.
  return file.Close() && ok;
}

}  // namespace host
