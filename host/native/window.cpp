/*
 * Puts the screen into an SDL window and turns the window's events into key names. The constructor
 * either sets up window, renderer and connection together or leaves a reason in problem_, and the
 * other methods do nothing without a window. Show and Poll both ask ServerLost before they touch
 * SDL, since a call after the display server has gone would end the process. Built without SDL,
 * the methods are stubs that show nothing and report no keys.
 */
#include "host/native/window.h"

#ifdef TONVALA_HAVE_SDL
#include <SDL.h>
#endif

#include <strings.h>

#include <cstdlib>

#include "host/native/quiet_stderr.h"

namespace host {

namespace {
constexpr auto REFRESH_INTERVAL = std::chrono::milliseconds(16);
}

#ifdef TONVALA_HAVE_SDL
namespace {
SDL_Window* AsWindow(void* p) { return static_cast<SDL_Window*>(p); }
SDL_Renderer* AsRenderer(void* p) { return static_cast<SDL_Renderer*>(p); }
SDL_Texture* AsTexture(void* p) { return static_cast<SDL_Texture*>(p); }

// Only keys that bring no text of their own are named; a letter gives an empty string here, as
// Poll takes it from the text event and would otherwise report it twice.
std::string KeyName(const SDL_KeyboardEvent& key) {
  switch (key.keysym.sym) {
    case SDLK_ESCAPE:
      return "esc";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "enter";
    case SDLK_RIGHT:
      return "right";
    default:
      return {};
  }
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
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    problem_ = SDL_GetError();
    return;
  }
  if (ShowsNothing(SDL_GetCurrentVideoDriver())) {
    problem_ = "no display server to show it on";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return;
  }
  SDL_Window* w = SDL_CreateWindow("Tonvala", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 960,
                                   SDL_WINDOW_RESIZABLE);
  if (!w) {
    problem_ = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return;
  }
  SDL_Renderer* r = SDL_CreateRenderer(w, -1, 0);
  if (!r) {
    problem_ = SDL_GetError();
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return;
  }
  // Drawing counts in 640x480 units, enlarged by whole numbers only: a 1280x960 window gives a
  // scale of 2, and so does 1500x1000, with borders round the picture.
  SDL_RenderSetLogicalSize(r, 640, 480);
  SDL_RenderSetIntegerScale(r, SDL_TRUE);
  window_ = w;
  renderer_ = r;
  connection_ = std::make_unique<DisplayConnection>(w);
  SDL_StartTextInput();
}

Window::~Window() {
  // Without its server every call would end the process; the process ends soon anyway.
  if (!window_ || lost_) return;
  // The texture goes before its renderer, which would free it too and leave a dangling pointer.
  if (texture_) SDL_DestroyTexture(AsTexture(texture_));
  SDL_DestroyRenderer(AsRenderer(renderer_));
  SDL_DestroyWindow(AsWindow(window_));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::ServerLost() {
  // A loss is final: once seen, the connection is not asked again. connection_ exists only along
  // with window_, so callers test window_ first.
  if (!lost_ && connection_->Lost()) lost_ = true;
  return lost_;
}

void Window::Show(const ScreenImage& image) {
  if (!window_ || image.width == 0 || ServerLost()) return;
  // The texture is kept from one picture to the next and made anew only when the size changes.
  if (!texture_ || textureWidth_ != image.width || textureHeight_ != image.height) {
    if (texture_) SDL_DestroyTexture(AsTexture(texture_));
    texture_ = SDL_CreateTexture(AsRenderer(renderer_), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 image.width, image.height);
    textureWidth_ = image.width;
    textureHeight_ = image.height;
  }
  SDL_UpdateTexture(AsTexture(texture_), nullptr, image.pixels.data(), image.width * 4);
  SDL_SetRenderDrawColor(AsRenderer(renderer_), 0, 0, 0, 255);
  SDL_RenderClear(AsRenderer(renderer_));
  // Both screens fill the 4:3 picture, as on the monitor.
  const SDL_Rect target{0, 0, 640, 480};
  SDL_RenderCopy(AsRenderer(renderer_), AsTexture(texture_), nullptr, &target);
  SDL_RenderPresent(AsRenderer(renderer_));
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
    } else if (e.type == SDL_KEYDOWN) {
      const std::string name = KeyName(e.key);
      if (!name.empty()) keys.push_back(name);
    } else if (e.type == SDL_TEXTINPUT) {
      for (const char* c = e.text.text; *c; ++c) {
        // Only printable ASCII passes; the bytes of a UTF-8 character such as é fall outside the
        // range whether char is signed or not.
        if (*c >= 0x20 && *c < 0x7F) keys.emplace_back(1, *c);
      }
    }
  }
  return keys;
}

void Window::SetTitle(const std::string& title) {
  if (window_) SDL_SetWindowTitle(AsWindow(window_), title.c_str());
}
#else
Window::Window() { problem_ = "built without SDL"; }
void Window::SetTitle(const std::string&) {}
Window::~Window() = default;
void Window::Show(const ScreenImage&) {}
std::vector<std::string> Window::Poll() { return {}; }
#endif

// Only a picture really presented moves lastShow_, so after a Show that returned early a refresh
// stays due.
bool Window::DueForRefresh() const { return std::chrono::steady_clock::now() - lastShow_ >= REFRESH_INTERVAL; }

}  // namespace host
