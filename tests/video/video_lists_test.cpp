// Films of a list of modules: one film per module in a folder, each with
// the format --video-format names; the same rules against planted links as
// every other output.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/video_reader.h"

namespace {

using testing_support::DemoModulePath;
using testing_support::ReadFile;
using testing_support::RunProgram;

#ifdef TONVALA_HAVE_FFMPEG

TEST(VideoLists, EachModuleOfAListGetsAFilmOfItsOwnInTheFolder) {
  struct Case {
    std::vector<std::string> options;
    std::string extension;
    std::string codec;
  };
  // Without --video-format the films come out as .mkv, and the folder is accepted with or without
  // a trailing slash.
  const Case cases[] = {{{"--video=films"}, ".mkv", "zmbv"},
                        {{"--video=films/", "--video-format=mp4"}, ".mp4", "h264"},
                        {{"--video=films", "--video-format=webm"}, ".webm", "vp9"}};
  for (const Case& c : cases) {
    const std::string dir = testing_support::MakeTempDir("filmlist");
    const std::string demo = ReadFile(DemoModulePath());
    testing_support::WriteFile(dir + "/A.MOD", demo);
    testing_support::WriteFile(dir + "/B.MOD", demo);
    std::vector<std::string> args = c.options;
    // The module names are relative, so they resolve in workDir, where the films folder is looked
    // for afterwards too.
    args.insert(args.end(), {"--time-limit=1", "00000000", "A.MOD", "B.MOD"});
    const auto run = RunProgram(TONVALA_EXE, args, {.workDir = dir});
    EXPECT_EQ(run.exitCode, 124) << c.extension << run.err;
    for (const char* name : {"A", "B"}) {
      const testing_support::DecodedVideo film = testing_support::DecodeVideo(dir + "/films/" + name + c.extension);
      EXPECT_TRUE(film.opened) << name << c.extension;
      EXPECT_EQ(film.video.codec, c.codec) << name << c.extension;
      // One second at 60 frames a second, give or take a frame. Both films must reach it, so the
      // time limit has to count for each module and not for the list as a whole.
      EXPECT_NEAR(static_cast<double>(film.frames), 60, 1) << name << c.extension;
    }
  }
}

TEST(VideoLists, AFilmIsNeverWrittenThroughAnotherUsersLinkInASharedFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "links of another user need root to make";
  const std::string dir = testing_support::MakeTempDir("filmlink");
  const std::string shared = dir + "/shared";
  ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
  // mkdir's mode is reduced by the umask (022 would leave 01755), so chmod sets the
  // world-writable, sticky mode exactly.
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  testing_support::WriteFile(dir + "/target.mkv", "precious");
  // The foreign owner goes first: its round needs the target still to read "precious", and root's
  // round overwrites it.
  for (const uid_t owner : {65534u, 0u}) {
    const std::string link = shared + "/film.mkv";
    // Removes the link itself and not its target; a link left from the first round would make
    // symlink fail. In the first round there is nothing to remove, which is no error.
    std::filesystem::remove(link);
    ASSERT_EQ(symlink((dir + "/target.mkv").c_str(), link.c_str()), 0);
    // lchown changes the owner of the link, where chown would follow it to the target.
    ASSERT_EQ(lchown(link.c_str(), owner, 0), 0);
    const auto run = RunProgram(TONVALA_EXE, {"--video=" + link, "--time-limit=0.5", "00000000", DemoModulePath()});
    // The program runs as root here, so root's link is its own and the film lands in the target.
    if (owner == 0) {
      EXPECT_EQ(run.exitCode, 124) << run.err;
      EXPECT_TRUE(testing_support::DecodeVideo(dir + "/target.mkv").opened);
    } else {
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_NE(run.err.find("it is a link that another user made"), std::string::npos) << run.err;
      EXPECT_EQ(ReadFile(dir + "/target.mkv"), "precious");
    }
  }
}

#endif  // TONVALA_HAVE_FFMPEG

}  // namespace
