// Watches the connection to the window system under the window. When the
// display server goes away (it was killed or shut down), Xlib would end the
// process from inside whatever call noticed it. Here Xlib is told to mark the
// connection broken instead, and the connection is also watched between
// calls; once it is gone the window leaves it alone and the run ends as
// closing the window does.
#pragma once

namespace host {

class DisplayConnection {
 public:
  // `window` is an SDL_Window*; only an X11 connection can be watched.
  explicit DisplayConnection(void* window);
  DisplayConnection(const DisplayConnection&) = delete;
  DisplayConnection& operator=(const DisplayConnection&) = delete;
  // True from the moment the server has closed its end.
  bool Lost();

 private:
  int fd_ = -1;
  bool lost_ = false;
};

}  // namespace host
