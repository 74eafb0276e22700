// Watches the connection to the window system under the window. When the
// display server goes away (it was killed or shut down), every further call
// into the window system would end the process from inside the library, so
// the window asks here first and, once the server is gone, leaves the window
// alone: the run then ends as closing the window does.
#pragma once

namespace host {

class DisplayConnection {
 public:
  // `window` is an SDL_Window*; only an X11 connection can be watched.
  explicit DisplayConnection(void* window);
  // True from the moment the server has closed its end.
  bool Lost();

 private:
  int fd_ = -1;
  bool lost_ = false;
};

}  // namespace host
