// The program in the user's terminal and outside one: a log or a pipe gets
// the text screen as plain lines, a terminal that cannot show 80x25 gets one
// line and the same, and Ctrl-Z suspends and resumes cleanly.
#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_program.h"
#include "tests/support/run_program.h"

namespace {

using testing_support::DemoModulePath;
using testing_support::PtyProgram;
using testing_support::RunProgram;

constexpr const char* TAKE_SCREEN = "\x1b[?1049h";
constexpr const char* GIVE_SCREEN_BACK = "\x1b[?1049l";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  return lines;
}

TEST(OutsideATerminal, TheTextScreenAtExitIsWrittenAsPlainLines) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;  // the first lines, as they must read
  };
  const Case cases[] = {
      {{"00000000", "no-such-module"}, {"Fehler beim lesen des Soundtraker-Musikfiles !!"}},
      {{"--time-limit=0.5", "00000000", DemoModulePath()},
       {"\u2502 Tonvala - MOD-Spieler f\u00fcr Media Vision Pro Audio      (c) 2026 Tonvala-Team \u2502"}},
  };
  for (const Case& c : cases) {
    const auto run = RunProgram(TONVALA_EXE, c.args);
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), c.lines.size()) << run.out;
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines[i], c.lines[i]);
    EXPECT_EQ(run.out.back(), '\n');
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    for (const std::string& line : lines) EXPECT_TRUE(line.empty() || line.back() != ' ') << "[" << line << "]";
    EXPECT_FALSE(lines.back().empty());
  }
  // A song that ends sets the screen mode back; its lines are the screen
  // just before, with the loader's lines.
  const auto run = RunProgram(TONVALA_EXE, {"--time-limit=0.5", "00000000", DemoModulePath()});
  EXPECT_NE(run.out.find("\nTitel: tonvala demo"), std::string::npos);
}

TEST(InATerminal, AScreenThatDoesNotFitGetsOneLineAndThePlainLinesAtExit) {
  struct Case {
    int rows, columns;
    std::string term;
    std::string line;  // "" when the terminal shows the screen
  };
  const Case cases[] = {
      {25, 80, "xterm", ""},
      {30, 132, "xterm", ""},
      {25, 79, "xterm", "tonvala: the terminal's 79x25 characters do not fit the 80x25 screen; its text follows at exit"},
      {24, 80, "xterm", "tonvala: the terminal's 80x24 characters do not fit the 80x25 screen; its text follows at exit"},
      {25, 80, "dumb", "tonvala: this terminal (TERM=dumb) cannot show the screen; its text follows at exit"},
  };
  for (const Case& c : cases) {
    PtyProgram program(TONVALA_EXE, {"--no-audio", "--time-limit=0.5", "00000000", DemoModulePath()}, c.rows,
                       c.columns, {"TERM=" + c.term});
    EXPECT_EQ(program.WaitExit(20), 124) << c.columns << "x" << c.rows;
    const std::string& out = program.output();
    if (c.line.empty()) {
      EXPECT_NE(out.find(TAKE_SCREEN), std::string::npos) << c.columns << "x" << c.rows;
      continue;
    }
    EXPECT_EQ(out.find(TAKE_SCREEN), std::string::npos) << c.term << c.columns << "x" << c.rows;
    EXPECT_EQ(out.rfind(c.line + "\r\n", 0), 0u) << out;
    EXPECT_EQ(out.find(c.line, 1), std::string::npos) << "said once";
    EXPECT_NE(out.find("\r\nTitel: tonvala demo                                 Instrumente:\r\n"), std::string::npos)
        << out;
  }
}

TEST(InATerminal, CtrlZSuspendsCleanlyAndTheRunGoesOnAfterwards) {
  const std::string dir = testing_support::MakeTempDir("suspend");
  const auto start = std::chrono::steady_clock::now();
  PtyProgram program(TONVALA_EXE, {"--no-audio", "--real-time", "--report=" + dir + "/r.txt", "00000000", DemoModulePath()}, 25, 80);
  ASSERT_TRUE(program.WaitFor("Titel: ", 20));
  EXPECT_EQ(program.Mode().c_lflag & ICANON, 0u);  // raw keys while it plays
  const std::size_t beforeStop = program.output().size();
  program.Type("\x1a");
  ASSERT_TRUE(program.WaitStopped(10));
  // The stop comes before the last of its output has been read from the terminal.
  EXPECT_TRUE(program.WaitFor(GIVE_SCREEN_BACK, 10, beforeStop));
  EXPECT_NE(program.Mode().c_lflag & ICANON, 0u);  // the shell gets its terminal as it gave it
  EXPECT_NE(program.Mode().c_lflag & ECHO, 0u);
  const double stoppedSeconds = 3;
  std::this_thread::sleep_for(std::chrono::duration<double>(stoppedSeconds));
  const std::size_t beforeContinue = program.output().size();
  program.Continue();
  // The screen is drawn again, the keys are raw again and reach the program.
  ASSERT_TRUE(program.WaitFor(TAKE_SCREEN, 10, beforeContinue));
  ASSERT_TRUE(program.WaitFor("Titel: ", 10, beforeContinue));
  EXPECT_EQ(program.Mode().c_lflag & ICANON, 0u);
  program.Type("\x1b");
  EXPECT_EQ(program.WaitExit(10), 128);
  const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Virtual time did not run on while the program was stopped.
  const double virtualSeconds =
      std::stod(testing_support::ReportValue(testing_support::ReadFile(dir + "/r.txt"), "virtual_ticks")) / 1193182.0;
  EXPECT_LT(virtualSeconds, wallSeconds - stoppedSeconds + 1.0) << virtualSeconds << " " << wallSeconds;
}

}  // namespace
