// The graphic screen's window against the display: none to be had, and a
// display server that goes away in the middle of a play.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/picture.h"
#include "tests/support/pty_program.h"
#include "tests/support/run_program.h"
#include "tests/support/x_keys.h"
#include "tests/support/x_picture.h"

namespace {

using testing_support::DemoModulePath;
using testing_support::RunProgram;

TEST(Window, WithoutADisplayTheGraphicScreenSaysSoInOneLine) {
  const std::vector<std::vector<std::string>> environments = {
      {"DISPLAY=", "WAYLAND_DISPLAY="},
      {"DISPLAY=:93", "WAYLAND_DISPLAY="},  // no server there
      {"SDL_VIDEODRIVER=none-here"},
  };
  for (const auto& environment : environments) {
    const auto run = RunProgram(TONVALA_EXE, {"--no-audio", "--time-limit=0.5", "00001000", DemoModulePath()},
                                {.environment = environment});
    EXPECT_EQ(run.exitCode, 124) << environment[0];
    EXPECT_EQ(run.err.rfind("tonvala: no display for the window (", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

// A display server of its own for the test, on a free display number.
class Xvfb {
 public:
  explicit Xvfb(const std::string& screen = "1280x1024x24") {
    int fds[2];
    if (access("/usr/bin/Xvfb", X_OK) != 0 || pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      const std::string fd = std::to_string(fds[1]);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[16] = {};
    const ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n > 0) display_ = ":" + std::string(buf, static_cast<std::size_t>(n - (buf[n - 1] == '\n')));
  }
  ~Xvfb() { Kill(); }
  const std::string& display() const { return display_; }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST(Window, LosingTheDisplayServerEndsTheRunAsClosingTheWindowDoes) {
  // On a heavily loaded machine a fresh server now and then refuses the
  // window's connection; such a try proves nothing and is made again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    Xvfb server;
    if (server.display().empty()) GTEST_SKIP() << "no Xvfb";
    const std::string dir = testing_support::MakeTempDir("xlost");
    testing_support::PtyProgram program(
        TONVALA_EXE, {"--no-audio", "--real-time", "--wav=" + dir + "/out.wav", "00001000", DemoModulePath()}, 26,
        80, {"DISPLAY=" + server.display(), "WAYLAND_DISPLAY="});
    ASSERT_TRUE(program.WaitFor("\x1b[?1049h", 20));
    // The window opens with the graphic screen, before the song starts; once
    // the status line below the screen says a second has played, it is up.
    ASSERT_TRUE(program.WaitFor(" 0:01.", 30));
    if (program.output().find("no display") != std::string::npos) continue;
    const std::size_t before = program.output().size();
    server.Kill();
    EXPECT_EQ(program.WaitExit(20), 128);
    EXPECT_EQ(program.output().find("X connection", before), std::string::npos) << program.output().substr(before);
    EXPECT_NE(program.output().find("\x1b[?1049l", before), std::string::npos);
    EXPECT_NE(program.Mode().c_lflag & ICANON, 0u);
    const auto wav = testing_support::ReadWav(testing_support::ReadFile(dir + "/out.wav"));
    EXPECT_TRUE(wav.valid);
    EXPECT_EQ(wav.dataSize, wav.data.size());
    // The status line may be drawn a few milliseconds before the time it
    // shows has been written.
    EXPECT_GT(wav.Seconds(), 0.9);
    return;
  }
  FAIL() << "the window never opened on a display of its own";
}

// What the display server says of the program's window: its size and its
// title, from xwininfo's tree of the root window.
struct ShownWindow {
  unsigned long id = 0;
  int width = 0, height = 0;
  std::string title;
};

ShownWindow FindWindow(const std::string& display, const std::string& titleStart) {
  const auto tree = RunProgram("/usr/bin/xwininfo", {"-display", display, "-root", "-tree"});
  std::size_t at = tree.out.find("\"" + titleStart);
  if (at == std::string::npos) return {};
  ShownWindow window;
  const std::size_t line = tree.out.rfind('\n', at);
  window.id = std::stoul(tree.out.substr(line + 1, at - line - 1), nullptr, 16);
  const std::size_t end = tree.out.find('"', at + 1);
  window.title = tree.out.substr(at + 1, end - at - 1);
  const std::size_t colon = tree.out.find(": ", end);
  const std::size_t size = tree.out.find_first_of("0123456789", colon);
  window.width = std::stoi(tree.out.substr(size));
  window.height = std::stoi(tree.out.substr(tree.out.find('x', size) + 1));
  return window;
}

// The program with its window open on a display server of its own. On a
// heavily loaded machine a fresh server now and then refuses the window's
// connection; such a start is tried again.
const std::string WINDOW_MANAGER = "/usr/bin/openbox";

// A window manager on a display server of the test's own, as on a desktop:
// it frames each window with a title bar, and places it.
class WindowManager {
 public:
  explicit WindowManager(const std::string& display) {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("DISPLAY", display.c_str(), 1);
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      execl(WINDOW_MANAGER.c_str(), WINDOW_MANAGER.c_str(), "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    process_ = std::make_unique<testing_support::Background>(pid);
    // It manages the screen once it names itself on the root window.
    for (int i = 0; i < 200 && !running_; ++i) {
      running_ = RunProgram("/usr/bin/xprop", {"-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"})
                     .out.find("window id") != std::string::npos;
      if (!running_) usleep(50000);
    }
  }
  bool running() const { return running_; }

 private:
  std::unique_ptr<testing_support::Background> process_;
  bool running_ = false;
};

struct WindowRun {
  std::unique_ptr<Xvfb> server;
  std::unique_ptr<WindowManager> manager;
  std::unique_ptr<testing_support::PtyProgram> program;
  ShownWindow window;
};

struct WindowStart {
  std::string screen = "1280x1024x24";
  std::vector<std::string> args;
  std::string ready;                  // the terminal shows this once the window is up
  bool managed = false;               // with a window manager
  std::string title = "demo.mod";     // the window's title begins so
  std::string workDir{};
};

std::optional<WindowRun> StartWithWindow(const WindowStart& start) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    WindowRun run;
    run.server = std::make_unique<Xvfb>(start.screen);
    if (run.server->display().empty()) continue;
    if (start.managed) {
      run.manager = std::make_unique<WindowManager>(run.server->display());
      if (!run.manager->running()) continue;
    }
    run.program = std::make_unique<testing_support::PtyProgram>(
        TONVALA_EXE, start.args, 26, 80,
        std::vector<std::string>{"DISPLAY=" + run.server->display(), "WAYLAND_DISPLAY="}, start.workDir);
    if (!run.program->WaitFor(start.ready, 30) || run.program->output().find("no display") != std::string::npos) {
      continue;
    }
    for (int i = 0; i < 600 && run.window.id == 0; ++i) {
      run.window = FindWindow(run.server->display(), start.title);
      if (run.window.id == 0) run.program->WaitFor("\x01", 0.05);
    }
    if (run.window.id != 0) return run;
  }
  return std::nullopt;
}

std::optional<WindowRun> StartWithWindow(const std::string& screen, const std::vector<std::string>& args,
                                         const std::string& ready) {
  return StartWithWindow({.screen = screen, .args = args, .ready = ready});
}

bool CanShowWindows() { return access("/usr/bin/Xvfb", X_OK) == 0 && access("/usr/bin/xwininfo", X_OK) == 0; }

// The window opens at the largest whole-number scale of 640x480 that fits
// the display, 1x on a display too small even for that; the title says
// PAUSED while the song is paused.
TEST(Window, OpensAtTheScaleThatFitsTheDisplayAndSaysWhenPaused) {
  if (!CanShowWindows()) GTEST_SKIP() << "no Xvfb or xwininfo";
  struct Case {
    std::string screen;
    int width, height;
  };
  const Case cases[] = {
      {"1024x768x24", 640, 480}, {"1920x1080x24", 1280, 960}, {"2560x1600x24", 1920, 1440}, {"600x400x24", 640, 480}};
  for (const Case& c : cases) {
    std::optional<WindowRun> run = StartWithWindow(c.screen, {"--no-audio", "00001000", DemoModulePath()}, " 0:01.");
    ASSERT_TRUE(run) << "the window never opened on " << c.screen;
    testing_support::PtyProgram& program = *run->program;
    ShownWindow window = run->window;
    const std::string root = RunProgram("/usr/bin/xwininfo", {"-display", run->server->display(), "-root"}).out;
    EXPECT_EQ(window.width, c.width) << c.screen << ", the display says:\n" << root;
    EXPECT_EQ(window.height, c.height) << c.screen;
    EXPECT_EQ(window.title.find("PAUSED"), std::string::npos) << window.title;
    program.Type(" ");
    ASSERT_TRUE(program.WaitFor("PAUSED", 10));
    for (int i = 0; i < 600 && window.title.find("PAUSED") == std::string::npos; ++i) {
      program.WaitFor("\x01", 0.05);
      window = FindWindow(run->server->display(), "demo.mod");
    }
    EXPECT_NE(window.title.find("PAUSED"), std::string::npos) << window.title;
    program.Type("\x1b");
    EXPECT_EQ(program.WaitExit(20), 128);
  }
}

// Where the window and the frame around it stand on the screen.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;      // the window itself
  int left = 0, right = 0, top = 0, bottom = 0;  // its frame; none before the manager has framed it
};

int NumberAfter(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? -1 : std::stoi(text.substr(at + label.size()));
}

Placement PlacementOf(const std::string& display, unsigned long id) {
  const std::string window = std::to_string(id);
  const std::string info = RunProgram("/usr/bin/xwininfo", {"-display", display, "-id", window}).out;
  Placement p{NumberAfter(info, "Absolute upper-left X:"), NumberAfter(info, "Absolute upper-left Y:"),
              NumberAfter(info, "Width:"), NumberAfter(info, "Height:")};
  const std::string extents =
      RunProgram("/usr/bin/xprop", {"-display", display, "-id", window, "_NET_FRAME_EXTENTS"}).out;
  const std::size_t at = extents.find("= ");
  if (at != std::string::npos && std::sscanf(extents.c_str() + at + 2, "%d, %d, %d, %d", &p.left, &p.right, &p.top,
                                             &p.bottom) != 4) {
    p.left = p.right = p.top = p.bottom = 0;
  }
  return p;
}

bool CanManageWindows() { return CanShowWindows() && access(WINDOW_MANAGER.c_str(), X_OK) == 0 &&
                                 access("/usr/bin/xprop", X_OK) == 0; }

// On a desktop the window manager's frame and title bar count too: the
// window opens at the largest whole-number scale whose frame fits the
// screen, and the whole frame, title bar and all, is on it.
TEST(Window, UnderAWindowManagerItFitsWithItsFrameAndTitleBarOnTheScreen) {
  if (!CanManageWindows()) GTEST_SKIP() << "no Xvfb, xwininfo, xprop or window manager";
  struct Case {
    std::string screen;
    int screenWidth, screenHeight, width;
  };
  // 1300x975 holds 1280x960, but not with a title bar above it.
  const Case cases[] = {{"1300x975x24", 1300, 975, 640}, {"1920x1080x24", 1920, 1080, 1280}};
  for (const Case& c : cases) {
    std::optional<WindowRun> run = StartWithWindow(
        {.screen = c.screen, .args = {"--no-audio", "00001000", DemoModulePath()}, .ready = " 0:01.", .managed = true});
    ASSERT_TRUE(run) << "the window never opened on " << c.screen;
    const std::string& display = run->server->display();
    Placement p = PlacementOf(display, run->window.id);
    for (int i = 0; i < 200 && p.top == 0; ++i) {
      run->program->WaitFor("\x01", 0.05);
      p = PlacementOf(display, run->window.id);
    }
    ASSERT_GT(p.top, 0) << "the window manager framed the window";
    EXPECT_EQ(p.width, c.width) << c.screen;
    EXPECT_EQ(p.height, c.width * 3 / 4) << c.screen;
    const int scale = c.width / 640;
    EXPECT_GT((scale + 1) * 480 + p.top + p.bottom, c.screenHeight) << "a larger scale would not fit " << c.screen;
    EXPECT_GE(p.x - p.left, 0) << c.screen;
    EXPECT_GE(p.y - p.top, 0) << "the title bar is on the screen, " << c.screen;
    EXPECT_LE(p.x + p.width + p.right, c.screenWidth) << c.screen;
    EXPECT_LE(p.y + p.height + p.bottom, c.screenHeight) << c.screen;
    run->program->Type(" ");
    ShownWindow window = run->window;
    for (int i = 0; i < 600 && window.title.find("PAUSED") == std::string::npos; ++i) {
      run->program->WaitFor("\x01", 0.05);
      window = FindWindow(display, "demo.mod");
    }
    EXPECT_NE(window.title.find("PAUSED"), std::string::npos) << window.title;
    run->program->Type("\x1b");
    EXPECT_EQ(run->program->WaitExit(20), 128);
  }
}

// Page Down in the window goes on to the next module of the list, Page Up
// back to the one before; the window stays and its title names the module.
TEST(Window, PageUpAndPageDownInTheWindowMoveThroughTheList) {
  if (!CanShowWindows()) GTEST_SKIP() << "no Xvfb or xwininfo";
  const std::string dir = testing_support::MakeTempDir("windowlist");
  for (const char* name : {"A.MOD", "B.MOD", "C.MOD"}) std::filesystem::copy_file(DemoModulePath(), dir + "/" + name);
  std::optional<WindowRun> run = StartWithWindow({.args = {"--no-audio", "00001000", "A.MOD", "B.MOD", "C.MOD"},
                                                  .ready = " 0:01.",
                                                  .title = "A.MOD",
                                                  .workDir = dir});
  ASSERT_TRUE(run) << "the window never opened";
  const std::string& display = run->server->display();
  const unsigned long id = run->window.id;
  const auto titled = [&](const std::string& start) {
    for (int i = 0; i < 600; ++i) {
      const ShownWindow shown = FindWindow(display, start);
      if (shown.id != 0) return shown.id;
      run->program->WaitFor("\x01", 0.05);
    }
    return 0ul;
  };
  if (!testing_support::PressKeyInWindow(display, id, "Next")) GTEST_SKIP() << "no X library";
  EXPECT_EQ(titled("B.MOD"), id) << "the same window shows the next module";
  testing_support::PressKeyInWindow(display, id, "Prior");
  EXPECT_EQ(titled("A.MOD"), id);
  testing_support::PressKeyInWindow(display, id, "Escape");
  EXPECT_EQ(run->program->WaitExit(20), 128);
}

// Seconds of the elapsed time in the last status line drawn after `from`.
double LastElapsed(const std::string& out, std::size_t from) {
  const std::string row = "\x1b[26;1H\x1b[0m ";
  const std::size_t at = out.rfind(row);
  if (at == std::string::npos || at < from) return -1;
  const std::size_t colon = out.find(':', at);
  return std::stod(out.substr(at + row.size(), colon - at - row.size())) * 60 + std::stod(out.substr(colon + 1, 4));
}

#ifdef TONVALA_HAVE_PNG
// The window's picture once it stays the same (the program shows it paused).
testing_support::WindowPicture SettledPicture(WindowRun& run) {
  testing_support::WindowPicture last = testing_support::ReadWindowPicture(run.server->display(), run.window.id);
  for (int i = 0; i < 100; ++i) {
    run.program->WaitFor("\x01", 0.1);
    testing_support::WindowPicture now = testing_support::ReadWindowPicture(run.server->display(), run.window.id);
    if (now.rgb == last.rgb) return now;
    last = std::move(now);
  }
  return {};
}

// A jump back while paused lands on a moment of the song and stays there:
// the window then shows, pixel for pixel, the picture an uninterrupted run
// has at some moment close to where the status line says it landed (it
// says so to a tenth of a second: every millisecond around it is tried).
TEST(Window, AfterAJumpBackThePictureIsTheUninterruptedRunsAtThatMoment) {
  if (!CanShowWindows()) GTEST_SKIP() << "no Xvfb or xwininfo";
  std::optional<WindowRun> run =
      StartWithWindow("1024x768x24", {"--no-audio", "--start=15", "00001000", DemoModulePath()}, " 0:15.");
  ASSERT_TRUE(run) << "the window never opened";
  testing_support::PtyProgram& program = *run->program;
  program.Type(" ");
  ASSERT_TRUE(program.WaitFor("PAUSED", 10));
  const std::size_t beforeBack = program.output().size();
  program.Type("\x1b[D");
  for (int i = 0; i < 600 && !(LastElapsed(program.output(), beforeBack) > 0 &&
                               LastElapsed(program.output(), beforeBack) < 10); ++i) {
    program.WaitFor("\x01", 0.05);
  }
  const testing_support::WindowPicture shown = SettledPicture(*run);
  const double landed = LastElapsed(program.output(), beforeBack);
  ASSERT_GT(landed, 0);
  ASSERT_LT(landed, 10);
  ASSERT_EQ(shown.width, 640) << "no picture read from the window";
  ASSERT_EQ(shown.height, 480);
  program.Type("\x1b");
  EXPECT_EQ(program.WaitExit(20), 128);
  // The song's time runs a little ahead of the machine's (the program mixes
  // ahead into the card's buffer): the moments tried reach back further.
  const std::string dir = testing_support::MakeTempDir("backpicture");
  std::vector<std::string> args = {"--no-audio", "--no-window"};
  const int first = static_cast<int>(landed * 1000) - 400;
  const int last = static_cast<int>(landed * 1000) + 200;
  for (int ms = first; ms <= last; ++ms) {
    args.push_back("--screenshot-at=" + std::to_string(ms / 1000.0) + ":" + dir + "/" + std::to_string(ms) + ".png");
  }
  args.insert(args.end(), {"--time-limit=" + std::to_string(last / 1000.0 + 0.1), "00001000", DemoModulePath()});
  ASSERT_EQ(RunProgram(TONVALA_EXE, args).exitCode, 124);
  int same = -1;
  for (int ms = first; ms <= last && same < 0; ++ms) {
    const testing_support::Picture picture = testing_support::ReadPng(dir + "/" + std::to_string(ms) + ".png");
    if (picture.width == shown.width && picture.height == shown.height && picture.rgb == shown.rgb) same = ms;
  }
  EXPECT_GE(same, 0) << "the picture after the jump back is no picture of the run near " << landed << " s";
}
#endif

// The window takes the host's keys from the same table as the terminal:
// Space pauses, the arrows jump (while paused too), Esc ends.
TEST(Window, TheHostsKeysWorkInTheWindow) {
  if (!CanShowWindows()) GTEST_SKIP() << "no Xvfb or xwininfo";
  std::optional<WindowRun> run =
      StartWithWindow("1280x1024x24", {"--no-audio", "--start=15", "00001000", DemoModulePath()}, " 0:15.");
  ASSERT_TRUE(run) << "the window never opened";
  testing_support::PtyProgram& program = *run->program;
  const std::string display = run->server->display();
  const unsigned long id = run->window.id;
  if (!testing_support::PressKeyInWindow(display, id, "space")) GTEST_SKIP() << "no X library";
  ASSERT_TRUE(program.WaitFor("PAUSED", 10));
  const std::size_t paused = program.output().find("PAUSED");
  program.WaitFor("\x01", 0.3);
  const double atPause = LastElapsed(program.output(), paused);
  testing_support::PressKeyInWindow(display, id, "Right");
  for (int i = 0; i < 600 && LastElapsed(program.output(), paused) < atPause + 9.9; ++i) program.WaitFor("\x01", 0.05);
  EXPECT_GE(LastElapsed(program.output(), paused), atPause + 9.9);
  const std::size_t beforeBack = program.output().size();
  testing_support::PressKeyInWindow(display, id, "Left");
  const auto notBackYet = [&] {
    const double now = LastElapsed(program.output(), beforeBack);
    return now < 0 || now > atPause + 1;
  };
  for (int i = 0; i < 600 && notBackYet(); ++i) program.WaitFor("\x01", 0.05);
  const double back = LastElapsed(program.output(), beforeBack);
  EXPECT_NEAR(back, atPause, 0.5);
  EXPECT_NE(program.output().rfind("PAUSED"), std::string::npos);
  testing_support::PressKeyInWindow(display, id, "Escape");
  EXPECT_EQ(program.WaitExit(20), 128);
}

}  // namespace
