// Real-time play through a sound server of the test's own (a private
// PulseAudio with a null sink) that is killed during play: the program says
// so once and plays on, and takes the server again when one answers at the
// same place, without a restart.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"

namespace {

using testing_support::DemoModulePath;
using testing_support::ProgramRun;
using testing_support::RunProgram;

const std::string SERVER = "/usr/bin/pulseaudio";
const std::string PACTL = "/usr/bin/pactl";

// A server of its own, in `dir`, with nothing but a null sink.
testing_support::Background StartServer(const std::string& dir) {
  const pid_t pid = fork();
  if (pid != 0) return testing_support::Background(pid);
  setenv("PULSE_RUNTIME_PATH", dir.c_str(), 1);
  setenv("HOME", dir.c_str(), 1);
  // The server's warnings (run as root, no D-Bus) are not the test's.
  const int quiet = open("/dev/null", O_WRONLY);
  dup2(quiet, STDOUT_FILENO);
  dup2(quiet, STDERR_FILENO);
  const std::string socket = "--load=module-native-protocol-unix socket=" + dir + "/native";
  execl(SERVER.c_str(), SERVER.c_str(), "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
        socket.c_str(), "--load=module-null-sink sink_name=test", static_cast<char*>(nullptr));
  _exit(127);
}

// Asks the server at `address` until it answers or `seconds` have passed.
bool Asked(const std::string& address, const std::vector<std::string>& question, double seconds,
           const std::string& answer) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    const ProgramRun asked =
        RunProgram(PACTL, question, {.timeoutSeconds = 10, .environment = {"PULSE_SERVER=" + address}});
    if (asked.exitCode == 0 && asked.out.find(answer) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool Answers(const std::string& address) { return Asked(address, {"info"}, 10, "Server Name"); }

// Whether the server at `address` plays a stream of ours, asked until it
// does or `seconds` have passed.
bool PlaysOurStream(const std::string& address, double seconds) {
  return Asked(address, {"list", "short", "sink-inputs"}, seconds, "u8 2ch");
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(SoundServer, AServerThatDiesIsToldOnceAndTheNextOneIsTakenWithoutARestart) {
  if (!std::filesystem::exists(SERVER) || !std::filesystem::exists(PACTL)) GTEST_SKIP() << "no PulseAudio here";
  const std::string dir = testing_support::MakeTempDir("server");
  const std::string address = "unix:" + dir + "/native";
  testing_support::Background first = StartServer(dir);
  ASSERT_TRUE(Answers(address));
  ProgramRun run;
  std::thread player([&] {
    run = RunProgram(TONVALA_EXE, {"--real-time", "--no-window", "--time-limit=12", "00000000", DemoModulePath()},
                     {.timeoutSeconds = 60, .environment = {"PULSE_SERVER=" + address, "PULSE_RUNTIME_PATH=" + dir}});
  });
  const bool heard = PlaysOurStream(address, 8);
  first.Kill();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const testing_support::Background second = StartServer(dir);
  EXPECT_TRUE(Answers(address));
  const bool heardAgain = PlaysOurStream(address, 8);
  player.join();
  EXPECT_TRUE(heard) << "the first server played the program's sound";
  EXPECT_TRUE(heardAgain) << "the new server plays it again";
  EXPECT_EQ(run.exitCode, 124) << run.err;
  EXPECT_EQ(Count(run.err, "tonvala: the sound server went away"), 1u) << run.err;
  EXPECT_EQ(Count(run.err, "tonvala: the sound server answers again; playing through it\n"), 1u) << run.err;
  EXPECT_EQ(Count(run.err, "\n"), 2u) << run.err;
}

}  // namespace
