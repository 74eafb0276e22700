// A host built from the portable host parts alone, as a browser page is: no
// terminal, no window, no signals. It brings its own pacing and output, and
// takes the option table, the file outputs, the finish and the report as the
// native programs do. This binary links nothing of host/native.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/image_layout.h"
#include "app/install_block.h"
#include "app/program.h"
#include "app/program_reset.h"
#include "host/screen/exit_screen.h"
#include "host/outputs/file_outputs.h"
#include "host/run/options.h"
#include "host/run/session.h"
#include "platform/pc_setup.h"
#include "tests/support/run_program.h"

namespace {

using testing_support::ReadFile;
using testing_support::ReportValue;

std::string DemoModule() { return std::string(TONVALA_SOURCE_DIR) + "/assets/demo.mod"; }

// Runs free, as a page that renders ahead of its audio would, and counts.
class CountingPacing : public host::Pacing {
 public:
  platform::Tick Idle(platform::Tick /*now*/, platform::Tick target) override {
    ++idles;
    return target;
  }
  int idles = 0;
};

// What a page would hand to its audio: every byte the card played.
class Collector : public host::RunOutput {
 public:
  explicit Collector(bool ready = true) : ready_(ready) {}
  bool Ready() const override { return ready_; }
  void AudioPlayed(std::span<const std::uint8_t> bytes, int /*channels*/, double /*framesPerSecond*/) override {
    played.append(bytes.begin(), bytes.end());
  }
  void Finish(const host::RunEnd& end) override { finishes.push_back(end.code); }
  std::string played;
  std::vector<int> finishes;

 private:
  bool ready_;
};

struct PortableRun {
  int status = -1;
  bool programRan = false;
  std::string lastText;   // what the host's own text output was handed at the end
  int lastPictureWidth = 0;
};

// One run of the program inside this process, set up from machine options.
PortableRun RunInProcess(const std::vector<std::string>& args, CountingPacing& pacing, Collector& collector) {
  const host::ParsedOptions parsed = host::ParseHostOptions(args);
  EXPECT_EQ(parsed.error, "");
  host::HostOptions options = parsed.options;
  options.installedRate = InstalledOutputRate();
  platform::Machine machine(options.pc.machine);
  platform::InstallPcDevices(machine, options.pc);
  host::Session session(machine);
  PortableRun run;
  host::AddFileOutputs(session, machine, options, host::OutputStage::SCREEN_FILES, {});
  session.Add<host::ExitText>(machine, [&run](const host::TextScreen& text) { run.lastText = text.ToUtf8(); });
  session.Add<host::ExitPicture>(machine,
                                 [&run](const host::ScreenImage& image) { run.lastPictureWidth = image.width; });
  session.Attach(collector);
  session.SetPacing(pacing);
  host::AddFileOutputs(session, machine, options, host::OutputStage::RECORDINGS, {});
  host::AddFileOutputs(session, machine, options, host::OutputStage::REPORT, {});
  if (options.timeLimit) session.EndAt(platform::SecondsToTicks(*options.timeLimit));
  ResetProgramState();
  const std::string tail = host::CommandTailCharacters(options.tail);
  machine.dos.LoadProgram(BuildProgramImage(), {reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size()});
  run.status = session.Run([&run] {
    run.programRan = true;
    ProgramEntry();
  });
  return run;
}

TEST(PortableSession, AHostOfItsOwnGetsTheSameFilesAsTheNativeProgram) {
  const std::string dir = testing_support::MakeTempDir("portable");
  const std::vector<std::string> files = {"--time-limit=2.5", "--wav=" + dir + "/mine.wav",
                                          "--text-dump=" + dir + "/mine.txt", "--report=" + dir + "/mine.report"};
  std::vector<std::string> args = files;
  args.insert(args.end(), {"00000000", DemoModule()});
  CountingPacing pacing;
  Collector collector;
  const PortableRun run = RunInProcess(args, pacing, collector);

  const auto native = testing_support::RunProgram(
      TONVALA_EXE, {"--time-limit=2.5", "--wav=" + dir + "/native.wav", "--text-dump=" + dir + "/native.txt",
                    "00000000", DemoModule()});
  ASSERT_EQ(native.exitCode, host::EXIT_MACHINE_STOPPED) << native.err;
  EXPECT_EQ(run.status, host::EXIT_MACHINE_STOPPED);
  EXPECT_GT(pacing.idles, 0);
  EXPECT_EQ(collector.finishes, std::vector<int>{host::EXIT_MACHINE_STOPPED});
  const std::string wav = ReadFile(dir + "/mine.wav");
  EXPECT_EQ(wav, ReadFile(dir + "/native.wav"));
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(44), collector.played);
  EXPECT_EQ(ReadFile(dir + "/mine.txt"), ReadFile(dir + "/native.txt"));
  // A host that shows the end itself gets what the files get.
  EXPECT_EQ(run.lastText, ReadFile(dir + "/native.txt"));
  EXPECT_GT(run.lastPictureWidth, 0);
  EXPECT_EQ(ReportValue(ReadFile(dir + "/mine.report"), "exit_code"), "124");
}

TEST(PortableSession, AnOutputThatIsNotReadyKeepsTheProgramFromRunning) {
  CountingPacing pacing;
  Collector notReady(false);
  const PortableRun run = RunInProcess({"00000000", DemoModule()}, pacing, notReady);
  EXPECT_EQ(run.status, host::EXIT_CANNOT_WRITE);
  EXPECT_FALSE(run.programRan);
  EXPECT_TRUE(notReady.finishes.empty());
}

}  // namespace
