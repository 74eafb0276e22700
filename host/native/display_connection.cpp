/*
 * Takes the X11 socket from an SDL window, then polls it without blocking; with no such socket the
 * connection never counts as lost.
 */
#include "host/native/display_connection.h"

#ifdef TONVALA_HAVE_SDL
#include <SDL.h>
#include <SDL_syswm.h>
#endif

#include <poll.h>
#include <sys/socket.h>

namespace host {

DisplayConnection::DisplayConnection([[maybe_unused]] void* window) {
#if defined(TONVALA_HAVE_SDL) && defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo needs the version filled in first, or it fails.
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window), &info) && info.subsystem == SDL_SYSWM_X11) {
    fd_ = ConnectionNumber(info.info.x11.display);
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
    // Peeking leaves waiting bytes for Xlib to read; only 0 means end of stream, -1 does not.
    lost_ = recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }
  return lost_;
}

}  // namespace host
