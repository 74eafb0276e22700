// How every output file is opened. A symlink that another user planted in a
// world-writable sticky folder (the shared temporary folder) is never
// followed: such a link is followed only when it belongs to the user or to
// the folder's owner, the rule the kernel applies to those folders when its
// protection is on. Links elsewhere are followed as usual.
//
// A regular file is written as a fresh file of its own that takes the name
// when it is opened, so that runs writing one name at once never write
// into each other's file: each finishes with a whole file, and the name
// keeps the one that was opened last. A device or a FIFO is written in place.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>

namespace host {

// The name that stands for standard output, where an output can stream.
inline constexpr const char* STREAM_NAME = "-";

class OutputFile {
 public:
  // Opens `path` for writing; STREAM_NAME gives the standard output of the
  // process (see StreamToStandardOutput).
  static OutputFile Open(const std::string& path);
  OutputFile() = default;
  ~OutputFile();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int error() const { return error_; }  // errno of the failed open
  // Closes the file; false, with errno set, when the close failed.
  bool Close();
  // The descriptor, which the caller closes from now on.
  int Release();

 private:
  int fd_ = -1;
  int error_ = 0;
};

// Why `path` cannot be opened for writing (an errno), or 0. Changes
// nothing: an existing file is neither emptied nor replaced, and no file is
// made (one that could be made is tried as an unnamed file in its folder).
int OutputOpenProblem(const std::string& path);

// Where `path` writes: the folder that takes the file and the file's name
// in it, each link on the way followed as an open follows it. Nothing when
// the path leads nowhere.
struct OutputPlace {
  dev_t device = 0;
  ino_t folder = 0;
  std::string name;
  bool operator==(const OutputPlace&) const = default;
};
std::optional<OutputPlace> PlaceOfOutput(const std::string& path);

// True when `path` is a symlink that the rule above refuses to follow.
bool IsRefusedLink(const std::string& path);

// From here on, what the process writes to its standard output goes to its
// standard error, and STREAM_NAME is the standard output it had.
void StreamToStandardOutput();

}  // namespace host
