// The screen in an SDL window: the picture integer-scaled to fit and kept
// at 4:3, keys typed in the window handed to the simulated keyboard.
// Opened when the program switches to the graphic screen; without a display
// the program goes on without it. When the display server goes away the
// window counts as closed.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/native/window/display_connection.h"
#include "host/screen/screen_image.h"

namespace host {

class Window {
 public:
  Window();  // opens the window; check available()
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool available() const { return window_ != nullptr; }
  const std::string& problem() const { return problem_; }
  void Show(const ScreenImage& image);
  // Keys typed in the window since the last call, by name; "esc" too when
  // the window was closed or its display server went away.
  std::vector<std::string> Poll();
  bool DueForRefresh() const;
  void SetTitle(const std::string& title);

 private:
  bool ServerLost();
  void* window_ = nullptr;
  void* surface_ = nullptr;   // the window surface the last picture went to
  bool redrawAll_ = true;     // the window needs the whole picture again
  ScreenImage shown_;         // the last picture shown
  std::unique_ptr<DisplayConnection> connection_;
  bool lost_ = false;  // the display server is gone: no more calls into it
  bool lossTold_ = false;  // the Esc for a lost server was handed out
  std::string problem_;
  std::chrono::steady_clock::time_point lastShow_{};
};

}  // namespace host
