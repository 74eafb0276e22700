#include "host/native/window/window.h"

#include <algorithm>
#include <cstring>

#ifdef TONVALA_HAVE_SDL
#include <SDL.h>
#endif

#include <strings.h>

#include <cstdlib>

#include "host/native/quiet_stderr.h"
#include "host/run/host_keys.h"

namespace host {

namespace {
constexpr auto REFRESH_INTERVAL = std::chrono::milliseconds(16);
constexpr int PICTURE_WIDTH = 640;  // the 4:3 picture both screens fill
constexpr int PICTURE_HEIGHT = 480;
// How long a new window waits for the window manager's frame: at most
// this many looks, this far apart.
constexpr int FRAME_LOOKS = 2;
constexpr int FRAME_LOOK_MS = 5;
}

#ifdef TONVALA_HAVE_SDL
namespace {
SDL_Window* AsWindow(void* p) { return static_cast<SDL_Window*>(p); }

// The host's name of a key pressed in the window, from the keys' table;
// empty for keys that come as text (or not at all).
std::string KeyName(const SDL_KeyboardEvent& key) {
  if (key.keysym.sym == SDLK_KP_ENTER) return "enter";
  for (const HostKey& row : HOST_KEYS) {
    if (!row.window.empty() && SDL_GetKeyFromName(std::string(row.window).c_str()) == key.keysym.sym) {
      return std::string(row.name);
    }
  }
  return {};
}

// The frame the window manager puts around the window. It says so once it
// has framed the newly shown window, and the window is shown only after
// that: the events that tell are there at once, or very soon after (a
// display without a window manager never tells: no frame then).
struct Frame {
  int top = 0, left = 0, bottom = 0, right = 0;
};

Frame FrameOf(SDL_Window* window) {
  Frame frame;
  for (int look = 0; look < FRAME_LOOKS; ++look) {
    SDL_PumpEvents();
    if (SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0) return {};
    if (frame.top || frame.left || frame.bottom || frame.right) return frame;
    SDL_Delay(FRAME_LOOK_MS);
  }
  return {};
}

// Grown to the largest whole-number scale of the picture that fits the
// usable area of the display the window is on (without panels and docks,
// and with the window manager's frame), 1 on a small one; then placed with
// its frame in the middle of that area, the title bar on the screen even
// when the window is larger than the screen.
void FitToDisplay(SDL_Window* window) {
  SDL_Rect usable{};
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return;
  const Frame frame = FrameOf(window);
  const int roomWidth = usable.w - frame.left - frame.right;
  const int roomHeight = usable.h - frame.top - frame.bottom;
  const int scale = std::max(1, std::min(roomWidth / PICTURE_WIDTH, roomHeight / PICTURE_HEIGHT));
  const int width = scale * PICTURE_WIDTH;
  const int height = scale * PICTURE_HEIGHT;
  SDL_SetWindowSize(window, width, height);
  SDL_SetWindowPosition(window, usable.x + frame.left + std::max(0, (roomWidth - width) / 2),
                        usable.y + frame.top + std::max(0, (roomHeight - height) / 2));
}

// Without a display server SDL falls back on drivers that draw into memory
// only; such a window shows nobody anything, unless the user asked for it.
bool ShowsNothing(const char* driver) {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (!driver || (asked && strcasecmp(asked, driver) == 0)) return false;
  return strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0;
}
}  // namespace

Window::Window() {
  QuietStderr quiet;
  // The window surface is the system's own image of the window (shared
  // memory on X11), not a texture behind a GL renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    problem_ = SDL_GetError();
    return;
  }
  if (ShowsNothing(SDL_GetCurrentVideoDriver())) {
    problem_ = "no display server to show it on";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return;
  }
  // Opened at 1x, then grown to the scale that fits the display it opened on.
  SDL_Window* w = SDL_CreateWindow("Tonvala", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, PICTURE_WIDTH,
                                   PICTURE_HEIGHT, SDL_WINDOW_RESIZABLE);
  if (!w) {
    problem_ = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return;
  }
  FitToDisplay(w);
  window_ = w;
  connection_ = std::make_unique<DisplayConnection>(w);
  SDL_StartTextInput();
}

Window::~Window() {
  // Without its server every call would end the process; the process ends soon anyway.
  if (!window_ || lost_) return;
  SDL_DestroyWindow(AsWindow(window_));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::ServerLost() {
  if (!lost_ && connection_->Lost()) lost_ = true;
  return lost_;
}

// The picture is drawn into the window's own surface with a plain scaled
// blit, and only the rows that changed since the last picture are drawn and
// sent to the display: the drawing changes a few small windows per block,
// and a whole frame through a GL renderer costs far more than the player.
void Window::Show(const ScreenImage& image) {
  if (!window_ || image.width == 0 || ServerLost()) return;
  SDL_Surface* surface = SDL_GetWindowSurface(AsWindow(window_));
  if (!surface) return;
  // Both screens fill the 4:3 picture, as on the monitor, integer-scaled to
  // fit the window and centred.
  const int scale = std::max(1, std::min(surface->w / PICTURE_WIDTH, surface->h / PICTURE_HEIGHT));
  const SDL_Rect picture{(surface->w - scale * PICTURE_WIDTH) / 2, (surface->h - scale * PICTURE_HEIGHT) / 2,
                         scale * PICTURE_WIDTH, scale * PICTURE_HEIGHT};
  const bool whole = redrawAll_ || surface != surface_ || image.width != shown_.width ||
                     image.height != shown_.height || shown_.pixels.size() != image.pixels.size();
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(image.pixels.data()),
                                                           image.width, image.height, 32, image.width * 4,
                                                           SDL_PIXELFORMAT_RGB888);
  if (!source) return;
  std::vector<SDL_Rect> bands;
  if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  const auto rowBytes = static_cast<std::size_t>(image.width) * sizeof(std::uint32_t);
  for (int y = 0; y < image.height;) {
    const auto changed = [&](int row) {
      const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width);
      return whole || std::memcmp(&image.pixels[at], &shown_.pixels[at], rowBytes) != 0;
    };
    if (!changed(y)) {
      ++y;
      continue;
    }
    const int first = y;
    while (y < image.height && changed(y)) ++y;
    SDL_Rect from{0, first, image.width, y - first};
    const int top = picture.y + first * picture.h / image.height;
    const int bottom = picture.y + y * picture.h / image.height;
    SDL_Rect to{picture.x, top, picture.w, bottom - top};
    SDL_BlitScaled(source, &from, surface, &to);
    bands.push_back(to);
    // Only the rows that changed are kept as shown; the rest are so already.
    if (!whole) {
      std::memcpy(&shown_.pixels[static_cast<std::size_t>(first) * static_cast<std::size_t>(image.width)],
                  &image.pixels[static_cast<std::size_t>(first) * static_cast<std::size_t>(image.width)],
                  rowBytes * static_cast<std::size_t>(y - first));
    }
  }
  SDL_FreeSurface(source);
  if (whole) {
    SDL_UpdateWindowSurface(AsWindow(window_));
  } else if (!bands.empty()) {
    SDL_UpdateWindowSurfaceRects(AsWindow(window_), bands.data(), static_cast<int>(bands.size()));
  }
  surface_ = surface;
  redrawAll_ = false;
  if (whole) shown_ = image;
  lastShow_ = std::chrono::steady_clock::now();
}

std::vector<std::string> Window::Poll() {
  std::vector<std::string> keys;
  if (!window_ || lossTold_) return keys;
  // The loss may first show in Show(); the program hears of it here, once.
  if (ServerLost()) {
    lossTold_ = true;
    keys.emplace_back("esc");
    return keys;
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) {
      keys.emplace_back("esc");
    } else if (e.type == SDL_WINDOWEVENT) {
      // A new size or a window uncovered needs the whole picture again.
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED) redrawAll_ = true;
    } else if (e.type == SDL_KEYDOWN) {
      const std::string name = KeyName(e.key);
      if (!name.empty()) keys.push_back(name);
    } else if (e.type == SDL_TEXTINPUT) {
      // Space comes as its key above.
      for (const char* c = e.text.text; *c; ++c) {
        if (*c > 0x20 && *c < 0x7F) keys.emplace_back(1, *c);
      }
    }
  }
  return keys;
}

void Window::SetTitle(const std::string& title) {
  if (window_ && !lost_) SDL_SetWindowTitle(AsWindow(window_), title.c_str());
}
#else
Window::Window() { problem_ = "built without SDL"; }
void Window::SetTitle(const std::string&) {}
Window::~Window() = default;
void Window::Show(const ScreenImage&) {}
std::vector<std::string> Window::Poll() { return {}; }
#endif

bool Window::DueForRefresh() const { return std::chrono::steady_clock::now() - lastShow_ >= REFRESH_INTERVAL; }

}  // namespace host
