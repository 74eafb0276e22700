// The graphic screen's window against the display: none to be had, and a
// display server that goes away in the middle of a play.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/pty_program.h"
#include "tests/support/run_program.h"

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
  Xvfb() {
    int fds[2];
    if (access("/usr/bin/Xvfb", X_OK) != 0 || pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      const std::string fd = std::to_string(fds[1]);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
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
    EXPECT_GT(wav.Seconds(), 1.0);
    return;
  }
  FAIL() << "the window never opened on a display of its own";
}

}  // namespace
