// The window, the sound devices and the video writer are modules beside the
// program, loaded only by a run that wants them: a run that writes files
// starts without SDL, PulseAudio's and FFmpeg's libraries, a module that will not load is
// as good as a library that is not installed, and a copy of the program made
// elsewhere still finds the modules of its build.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

using testing_support::DemoModulePath;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::WriteFile;

const std::string SDL_MODULE = "tonvala-sdl.so";
const std::string PULSE_MODULE = "tonvala-pulse.so";
const std::string VIDEO_MODULE = "tonvala-video.so";

long Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

bool Built(const std::string& module) { return std::filesystem::exists(std::string(TONVALA_BINARY_DIR) + "/" + module); }

// The files the dynamic linker opened during a run, as it tells them.
std::vector<std::string> LoadedFiles(const std::vector<std::string>& args) {
  const auto run = RunProgram(TONVALA_EXE, args,
                              {.environment = {"LD_DEBUG=files", "PULSE_SERVER=unix:/nonexistent/native"}});
  std::vector<std::string> files;
  for (std::size_t at = run.err.find("file="); at != std::string::npos; at = run.err.find("file=", at + 1)) {
    const std::size_t end = run.err.find_first_of(" \n", at);
    files.push_back(run.err.substr(at + 5, end - at - 5));
  }
  return files;
}

bool Mentions(const std::vector<std::string>& files, const std::string& part) {
  return std::any_of(files.begin(), files.end(), [&](const std::string& f) { return f.find(part) != std::string::npos; });
}

TEST(LibraryLoading, OnlyARunThatWantsALibraryLoadsIt) {
  struct Case {
    std::vector<std::string> args;
    bool sdl, video;
    bool pulse = false;
  };
  const std::string dir = testing_support::MakeTempDir("loading");
  const std::string demo = DemoModulePath();
  for (const Case& c : {
           Case{{"--version"}, false, false},
           Case{{"--wav=" + dir + "/a.wav", "--time-limit=0.5", "00000000", demo}, false, false},
           Case{{"--no-window", "--text-dump=" + dir + "/d.txt", "--time-limit=0.5", "01111000", demo}, false, false},
           Case{{"--video=" + dir + "/a.mkv", "--time-limit=0.5", "00000000", demo}, false, Built(VIDEO_MODULE)},
           Case{{"--real-time", "--no-audio", "--time-limit=0.3", "01111000", demo}, Built(SDL_MODULE), false},
           // Sound goes to the sound server first; with none there, SDL's drivers are tried.
           Case{{"--real-time", "--no-window", "--time-limit=0.3", "00000000", demo}, Built(SDL_MODULE), false,
                Built(PULSE_MODULE)},
       }) {
    const std::vector<std::string> files = LoadedFiles(c.args);
    ASSERT_TRUE(Mentions(files, "libc.so")) << "the dynamic linker told of its files";
    EXPECT_EQ(Mentions(files, PULSE_MODULE), c.pulse) << c.args[0];
    EXPECT_EQ(Mentions(files, SDL_MODULE), c.sdl) << c.args[0];
    EXPECT_EQ(Mentions(files, "libSDL2"), c.sdl) << c.args[0];
    EXPECT_EQ(Mentions(files, VIDEO_MODULE), c.video) << c.args[0];
    EXPECT_EQ(Mentions(files, "libavcodec"), c.video) << c.args[0];
  }
}

// A copy of the program in a fresh folder, with what stands there in place
// of each module: damaged bytes, or the other module (a library, but not
// the one asked for).
class ModulesBeside : public testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempDir("beside");
    program = dir + "/player";
    std::filesystem::copy_file(TONVALA_EXE, program);
  }
  void Place(const std::string& module, const std::string& bytes) { WriteFile(dir + "/" + module, bytes); }
  std::string dir, program;
};

TEST_F(ModulesBeside, AModuleThatDoesNotLoadCountsAsTheLibraryAbsent) {
  const std::string demo = DemoModulePath();
  std::vector<std::pair<std::string, std::string>> stands{{"damaged", "\x7f" "ELF but nothing more"}};
  if (Built(SDL_MODULE) && Built(VIDEO_MODULE)) {
    // Each module where the other belongs: it loads, but has no entry of that name.
    stands.emplace_back("swapped", "");
  }
  for (const auto& [what, bytes] : stands) {
    if (bytes.empty()) {
      Place(SDL_MODULE, ReadFile(std::string(TONVALA_BINARY_DIR) + "/" + VIDEO_MODULE));
      Place(VIDEO_MODULE, ReadFile(std::string(TONVALA_BINARY_DIR) + "/" + SDL_MODULE));
      Place(PULSE_MODULE, ReadFile(std::string(TONVALA_BINARY_DIR) + "/" + VIDEO_MODULE));
    } else {
      Place(SDL_MODULE, bytes);
      Place(PULSE_MODULE, bytes);
      Place(VIDEO_MODULE, bytes);
    }
    const auto video = RunProgram(program, {"--video=" + dir + "/film.mkv", "--text-dump=" + dir + "/dump.txt",
                                            "00000000", demo});
    EXPECT_EQ(video.exitCode, 1) << what << video.err;
    EXPECT_EQ(video.err.rfind("tonvala: cannot write " + dir + "/film.mkv: ", 0), 0u) << what << video.err;
    EXPECT_EQ(Lines(video.err), 1) << what << video.err;
    EXPECT_EQ(ReadFile(dir + "/dump.txt"), "") << what << ": the program did not run";

    const auto window = RunProgram(program, {"--no-audio", "--time-limit=0.5", "00001000", demo});
    EXPECT_EQ(window.exitCode, 124) << what << window.err;
    EXPECT_EQ(window.err.rfind("tonvala: no display for the window (", 0), 0u) << what << window.err;
    EXPECT_EQ(Lines(window.err), 1) << what << window.err;

    const auto sound = RunProgram(program, {"--real-time", "--no-window", "--time-limit=0.5", "00000000", demo});
    EXPECT_EQ(sound.exitCode, 124) << what << sound.err;
    EXPECT_EQ(sound.err.rfind("tonvala: no audio device (", 0), 0u) << what << sound.err;
    EXPECT_EQ(Lines(sound.err), 1) << what << sound.err;
  }
}

TEST_F(ModulesBeside, ACopyMadeByTheInstallerElsewhereUsesTheLibrariesOfItsBuild) {
  if (!Built(VIDEO_MODULE)) GTEST_SKIP() << "built without the video libraries";
  const std::string copy = dir + "/installed";
  ASSERT_EQ(RunProgram(TONVALA_INSTALL_EXE, {"--rate=22050", TONVALA_EXE, copy}).exitCode, 0);
  const auto run = RunProgram(copy, {"--video=" + dir + "/film.mkv", "--time-limit=0.5", "00000000", DemoModulePath()});
  EXPECT_EQ(run.exitCode, 124) << run.err;
  EXPECT_EQ(run.err, "");
  struct stat info {};
  ASSERT_EQ(stat((dir + "/film.mkv").c_str(), &info), 0);
  EXPECT_GT(info.st_size, 1000);
  // A plain copy has no folder of its build: it looks beside itself and in
  // the installed library folder only.
  const auto plain = RunProgram(program, {"--video=" + dir + "/plain.mkv", "00000000", DemoModulePath()});
  EXPECT_EQ(plain.exitCode, 1) << plain.err;
  EXPECT_NE(plain.err.find(VIDEO_MODULE + " is not installed beside the program"), std::string::npos) << plain.err;
}

// Another user's library where a copy of the program looks for its libraries.
// It is loaded only from a file and folder that belong to the user or root
// and that nobody else may write; otherwise it counts as absent, and its
// constructor, which would leave a mark, never runs.
class PlantedLibraries : public testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempDir("planted");
    mark = dir + "/mark";
  }
  // A copy made by the installer from the build's program into `folder`.
  std::string CopyInto(const std::string& folder, const std::string& from = TONVALA_EXE) {
    std::filesystem::create_directories(folder);
    const std::string copy = folder + "/player";
    const auto run = RunProgram(TONVALA_INSTALL_EXE, {"--rate=22050", from, copy});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return copy;
  }
  // The planted library under each library's name in `folder`.
  void Plant(const std::string& folder, mode_t mode = 0644) {
    for (const std::string& name : {SDL_MODULE, PULSE_MODULE, VIDEO_MODULE}) {
      std::filesystem::copy_file(TONVALA_PLANTED_LIBRARY, folder + "/" + name,
                                 std::filesystem::copy_options::overwrite_existing);
      EXPECT_EQ(chmod((folder + "/" + name).c_str(), mode), 0);
    }
  }
  // The one line each kind of run says about its library.
  std::vector<std::string> Runs(const std::string& program) {
    const std::vector<std::string> env = {"TONVALA_PLANTED_MARK=" + mark, "PULSE_SERVER=unix:/nonexistent/native"};
    const std::string demo = DemoModulePath();
    std::vector<std::string> lines;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--video=" + dir + "/film.mkv", "00000000", demo},
          {"--no-audio", "--time-limit=0.3", "00001000", demo},
          {"--real-time", "--no-window", "--time-limit=0.3", "00000000", demo}}) {
      const auto run = RunProgram(program, args, {.environment = env});
      EXPECT_EQ(Lines(run.err), 1) << args[0] << ": " << run.err;
      lines.push_back(run.err);
    }
    return lines;
  }
  std::string dir, mark;
};

TEST_F(PlantedLibraries, AreRefusedUnlessFileAndFolderAreTheUsersOrRootsAlone) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string& shared)> arrange;  // the program to run
    std::string says;
  };
  const std::string shared = dir + "/shared";
  const Case cases[] = {
      {"a folder anyone may write",
       [&](const std::string& s) { auto p = CopyInto(s); Plant(s); chmod(s.c_str(), 0777); return p; },
       "is not loaded: its folder " + shared + " may be written by anyone"},
      {"a sticky folder anyone may write",
       [&](const std::string& s) { auto p = CopyInto(s); Plant(s); chmod(s.c_str(), 01777); return p; },
       "is not loaded: its folder " + shared + " may be written by anyone"},
      {"a folder its group may write",
       [&](const std::string& s) { auto p = CopyInto(s); Plant(s); chmod(s.c_str(), 0775); return p; },
       "is not loaded: its folder " + shared + " may be written by its group"},
      {"a file its group may write",
       [&](const std::string& s) { auto p = CopyInto(s); Plant(s, 0664); return p; },
       "is not loaded: the file " + shared + "/"},
      {"a link into a folder anyone may write",
       [&](const std::string& s) {
         const std::string program = CopyInto(dir + "/own");
         std::filesystem::create_directories(s);
         Plant(s);
         chmod(s.c_str(), 0777);
         for (const std::string& name : {SDL_MODULE, PULSE_MODULE, VIDEO_MODULE}) {
           std::filesystem::create_symlink(s + "/" + name, dir + "/own/" + name);
         }
         return program;
       },
       "is not loaded: the folder of its target " + shared + " may be written by anyone"},
      {"the folder recorded in a copy, which anyone may write",
       [&](const std::string& s) {
         const std::string source = CopyInto(s);
         Plant(s);
         const std::string program = CopyInto(dir + "/own", source);
         chmod(s.c_str(), 0777);
         return program;
       },
       "is not loaded: its folder " + shared + " may be written by anyone"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(shared);
    std::filesystem::remove_all(dir + "/own");
    const std::string program = c.arrange(shared);
    const std::vector<std::string> lines = Runs(program);
    EXPECT_FALSE(std::filesystem::exists(mark)) << c.what << ": the planted constructor ran";
    EXPECT_EQ(lines[0].rfind("tonvala: cannot write " + dir + "/film.mkv: no video libraries (", 0), 0u)
        << c.what << ": " << lines[0];
    EXPECT_EQ(lines[1].rfind("tonvala: no display for the window (", 0), 0u) << c.what << ": " << lines[1];
    EXPECT_EQ(lines[2].rfind("tonvala: no audio device (", 0), 0u) << c.what << ": " << lines[2];
    for (const std::string& line : lines) EXPECT_NE(line.find(c.says), std::string::npos) << c.what << ": " << line;
    std::filesystem::remove(mark);
  }
}

TEST_F(PlantedLibraries, AFileOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes root";
  const std::string shared = dir + "/shared";
  const std::string program = CopyInto(shared);
  Plant(shared);
  for (const std::string& name : {SDL_MODULE, PULSE_MODULE, VIDEO_MODULE}) {
    ASSERT_EQ(chown((shared + "/" + name).c_str(), 65534, 65534), 0);
  }
  for (const std::string& line : Runs(program)) {
    EXPECT_NE(line.find("is not loaded: the file " + shared + "/"), std::string::npos) << line;
    EXPECT_NE(line.find(" belongs to another user"), std::string::npos) << line;
  }
  EXPECT_FALSE(std::filesystem::exists(mark)) << "the planted constructor ran";
}

// The same library in a folder that is the user's alone is loaded: its
// constructor leaves the mark the cases above look for.
TEST_F(PlantedLibraries, InTheUsersOwnFolderTheyLoadAndLeaveTheirMark) {
  const std::string own = dir + "/own";
  const std::string program = CopyInto(own);
  Plant(own);
  for (const std::string& line : Runs(program)) {
    EXPECT_NE(line.find(": not a library of this program"), std::string::npos) << line;
  }
  EXPECT_TRUE(std::filesystem::exists(mark));
}

}  // namespace
