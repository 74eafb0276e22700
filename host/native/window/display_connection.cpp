#include "host/native/window/display_connection.h"

#ifdef TONVALA_HAVE_SDL
#include <SDL.h>
#include <SDL_syswm.h>
#endif

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>

namespace host {

#if defined(TONVALA_HAVE_SDL) && defined(SDL_VIDEO_DRIVER_X11)
namespace {
using IoErrorHandler = int (*)(Display*);
using IoErrorExitHandler = void (*)(Display*, void*);

// Xlib's own line about the broken connection; the window says nothing and
// ends the run instead.
int QuietIoError(Display* /*display*/) { return 0; }

// Called where Xlib would otherwise exit the process; returning leaves the
// connection marked broken, and every later call on it returns at once.
void NoteLostConnection(Display* /*display*/, void* lost) { *static_cast<bool*>(lost) = true; }

// Xlib as SDL loaded it, asked by name: the handlers must be set in the very
// library SDL uses, and the program need not link it.
void KeepXlibFromExiting(Display* display, bool* lost) {
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return;
  auto setHandler = reinterpret_cast<IoErrorHandler (*)(IoErrorHandler)>(dlsym(xlib, "XSetIOErrorHandler"));
  auto setExitHandler =
      reinterpret_cast<void (*)(Display*, IoErrorExitHandler, void*)>(dlsym(xlib, "XSetIOErrorExitHandler"));
  if (setHandler && setExitHandler) {
    setHandler(QuietIoError);
    setExitHandler(display, NoteLostConnection, lost);
  }
  dlclose(xlib);
}
}  // namespace
#endif

DisplayConnection::DisplayConnection([[maybe_unused]] void* window) {
#if defined(TONVALA_HAVE_SDL) && defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window), &info) && info.subsystem == SDL_SYSWM_X11) {
    fd_ = ConnectionNumber(info.info.x11.display);
    KeepXlibFromExiting(info.info.x11.display, &lost_);
  }
#endif
}

bool DisplayConnection::Lost() {
  if (lost_ || fd_ < 0) return lost_;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
    lost_ = true;
  } else if (p.revents & POLLIN) {
    // Readable with nothing to read: the server closed the connection.
    char byte = 0;
    lost_ = recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }
  return lost_;
}

}  // namespace host
