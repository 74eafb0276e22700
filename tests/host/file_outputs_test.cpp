// The file outputs through the real program: outputs that name one file,
// or the module; a list's folders; links that another user planted in a
// shared folder; runs racing for one new name; sound streamed into the
// pipelines of other tools; FLAC files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "composer/mod_composer.h"
#include "tests/support/pty_program.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::DemoModulePath;
using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::ReadWav;
using testing_support::RunProgram;
using testing_support::WriteFile;

// Runs the real program in throwaway directories and judges it from outside: by its exit status,
// its messages and the bytes it leaves behind. Tests of existing files plant known bytes first,
// then check that a refused run kept them or a successful one replaced them. Small helpers build
// the song, the command lines and the shell pipelines, and the stream and FLAC tests compare
// decoded sound with a WAV of the same length of play. A run that --time-limit cuts off exits with
// 124, so tests that use it expect that status where a song's own end gives 0.
constexpr std::size_t WAV_HEADER = 44;
// What a planted link points at, before any run.
const std::string PRECIOUS = "precious";
// Who owns the links of "another user".
constexpr uid_t OTHER_USER = 65534;

// Counts line ends, so a message without a final newline counts as none; a count of 1 also shows
// that the line was finished.
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// The name goes into the shell command unquoted, so pass plain tool names only.
bool HaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A command line run by the shell in `dir`; TONVALA stands for the program.
ProgramRun Shell(const std::string& dir, const std::string& command) {
  // The result carries the exit status of the whole command line, which for a pipeline is that of
  // its last command.
  return RunProgram("/bin/sh", {"-c", "TONVALA='" + std::string(TONVALA_EXE) + "'; " + command}, {.workDir = dir});
}

// A song of eight rows that ends on its own after about a second.
std::string ShortSong(const std::string& dir) {
  composer::ModuleSpec song;
  song.title = "short";
  composer::ComposerSample sample;
  sample.name = "saw";
  // 64 steps of 4 climb from -128 to 124, which fills the signed 8-bit range without overflowing
  // it.
  for (int i = 0; i < 64; ++i) sample.data.push_back(static_cast<std::int8_t>(i * 4 - 128));
  // 32 words of two bytes cover all 64 bytes of the sample, so the note keeps sounding instead of
  // running out.
  sample.repeatLengthWords = 32;
  song.samples.push_back(sample);
  song.patterns.resize(1);
  song.patterns[0].rows[0][0] = {1, composer::NotePeriod("C-2"), 0, 0};
  // D in row 7 breaks off the pattern after rows 0 to 7; as the song has one position, it ends
  // there instead of playing all 64 rows.
  song.patterns[0].rows[7][1] = {0, 0, 0xD, 0};
  song.songLength = 1;
  composer::WriteModuleFile(dir + "/SHORT.MOD", composer::ComposeModule(song));
  // The bare name is returned, so a run that uses it must have `dir` as its working directory.
  return "SHORT.MOD";
}

// Each output that writes one file, as "--option=" before its file name.
std::vector<std::string> FileOptions() {
  // The last prefix already holds its time: 0.1 seconds lies within the 0.3 second limit that the
  // callers set, so the picture is due before the run ends.
  std::vector<std::string> options = {"--wav=", "--text-dump=", "--report=", "--screenshot=", "--screenshot-at=0.1:"};
#ifdef TONVALA_HAVE_FLAC
  // Callers expect a normal run that writes the file, so the option is listed only where the build
  // can write FLAC.
  options.push_back("--flac=");
#endif
  return options;
}

// Each pair reaches one target by a different route: the same name, a dot path, a path through a
// subfolder, a symbolic link, a hard link, standard output's device name or an absolute path.
// Comparing the two arguments as text would catch only the first.
TEST(FileOutputs, TwoOutputsThatNameOneFileAreRefusedBeforeTheRun) {
  const std::string dir = testing_support::MakeTempDir("twins");
  // The folder must exist for sub/../p.png to lead anywhere; the folder check after the loop uses
  // it too.
  fs::create_directory(dir + "/sub");
  WriteFile(dir + "/d.txt", PRECIOUS);
  // Two hard links have unrelated paths even when fully resolved; only the identity of the file on
  // disk shows that they are one.
  ASSERT_EQ(link((dir + "/d.txt").c_str(), (dir + "/hard.txt").c_str()), 0);
  // The link dangles, since r.txt does not exist yet. Its target has to be worked out by name,
  // because there is no file to compare.
  ASSERT_EQ(symlink("r.txt", (dir + "/link").c_str()), 0);
  struct Case {
    std::vector<std::string> outputs;
    std::string unmade;  // a name that must not appear
  };
  const Case cases[] = {
      {{"--wav=same.out", "--report=same.out"}, "same.out"},
      {{"--wav=a.wav", "--text-dump=./a.wav"}, "a.wav"},
      {{"--screenshot=p.png", "--screenshot-at=1:sub/../p.png"}, "p.png"},
      {{"--report=r.txt", "--text-dump=link"}, "r.txt"},
      {{"--text-dump=d.txt", "--report=hard.txt"}, ""},
      {{"--wav=-", "--report=/dev/stdout"}, ""},
      {{"--text-dump=" + dir + "/t.txt", "--report=t.txt"}, "t.txt"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.outputs;
    args.insert(args.end(), {"00000000", DemoModulePath()});
    // No --time-limit is passed, so the timeout bounds a run that starts playing instead of
    // refusing.
    const ProgramRun run = RunProgram(TONVALA_EXE, args, {.workDir = dir, .timeoutSeconds = 30});
    const std::string what = c.outputs[0] + " " + c.outputs[1];
    EXPECT_EQ(run.exitCode, 1) << what;
    EXPECT_EQ(Lines(run.err), 1) << what << run.err;
    // rfind with position 0 can match only at the very start, so this asks whether the message
    // begins with the text.
    EXPECT_EQ(run.err.rfind("tonvala: will not write ", 0), 0u) << what << run.err;
    for (const std::string& output : c.outputs) {
      // Cuts the option's name out of the argument, "--wav" from "--wav=same.out"; the one line
      // must mention both options.
      EXPECT_NE(run.err.find(output.substr(0, output.find('='))), std::string::npos) << what << run.err;
    }
    EXPECT_NE(run.err.find(" name one file\n"), std::string::npos) << what << run.err;
    EXPECT_TRUE(run.out.empty()) << what << ": the program ran";
    // The name is left empty where no new file could appear: d.txt is there from the start, and
    // the other such pair goes to standard output.
    if (!c.unmade.empty()) {
      EXPECT_FALSE(fs::exists(dir + "/" + c.unmade)) << what;
    }
  }
  // Opening d.txt for writing would already have emptied it, so unchanged bytes show that the
  // refusal came first.
  EXPECT_EQ(ReadFile(dir + "/d.txt"), PRECIOUS);
  // A folder given twice is told as a folder.
  const ProgramRun folder = RunProgram(TONVALA_EXE, {"--text-dump=sub", "--report=sub", "00000000", DemoModulePath()},
                                       {.workDir = dir});
  EXPECT_EQ(folder.exitCode, 1);
  // The whole message is compared: two outputs naming one folder must get the folder's message,
  // not the one about naming one file.
  EXPECT_EQ(folder.err, "tonvala: cannot write sub: Is a directory (a folder takes the files of a list of modules)\n");
  // A device takes any number of outputs.
  const ProgramRun devices = RunProgram(
      TONVALA_EXE, {"--wav=/dev/null", "--report=/dev/null", "--time-limit=0.2", "00000000", DemoModulePath()});
  // Reaching the time limit shows that the run was let through, although both outputs have the
  // same name.
  EXPECT_EQ(devices.exitCode, 124) << devices.err;
}

TEST(FileOutputs, NoOutputWritesOverTheModuleUnderAnyName) {
  const std::string dir = testing_support::MakeTempDir("video-self");
  const std::string module = ReadFile(DemoModulePath());
  // The module gets a film's ending so that --video accepts the name and the run gets as far as
  // the check under test.
  WriteFile(dir + "/x.mkv", module);
  ASSERT_EQ(link((dir + "/x.mkv").c_str(), (dir + "/hard.mkv").c_str()), 0);
  ASSERT_EQ(symlink("x.mkv", (dir + "/soft.webm").c_str()), 0);
  struct Case {
    std::string output;
    std::string moduleName;
  };
  // Only x.mkv is created, yet X.MKV must be refused as well, so the check has to look at the file
  // the module's name leads to, not at its spelling. The --flac cases stand outside
  // TONVALA_HAVE_FLAC: a build without FLAC must give this same message.
  const Case cases[] = {{"--video=x.mkv", "x.mkv"},     {"--video=hard.mkv", "x.mkv"}, {"--video=soft.webm", "x.mkv"},
                        {"--video=x.mkv", "X.MKV"},     {"--video=x.mkv", "hard.mkv"}, {"--flac=x.mkv", "x.mkv"},
                        {"--flac=hard.mkv", "soft.webm"}};
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram(TONVALA_EXE, {c.output, "00000000", c.moduleName}, {.workDir = dir});
    EXPECT_EQ(run.exitCode, 1) << c.output << " " << c.moduleName;
    // The message repeats the output as it was typed: --video=hard.mkv with module x.mkv must
    // speak of hard.mkv.
    EXPECT_EQ(run.err, "tonvala: will not write " + c.output.substr(c.output.find('=') + 1) +
                           ": it is the module being played\n");
  }
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing the binary contents, which
  // EXPECT_EQ would do.
  EXPECT_TRUE(ReadFile(dir + "/x.mkv") == module);
}

// An output that exists is replaced by a whole new file with its
// permissions, and for root its owner.
TEST(FileOutputs, AFileThatExistsIsReplacedWithItsPermissions) {
  const std::string dir = testing_support::MakeTempDir("replace");
  for (const std::string& option : FileOptions()) {
    const std::string file = dir + "/out";
    // Every option writes to the same name, so the known bytes are put back each round; otherwise
    // the previous option's output would pass for a new file.
    WriteFile(file, PRECIOUS);
    // Under the common umask 022 a new file would get 0644, so finding 0640 afterwards shows that
    // the mode was carried over.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    // Only root may give a file away. For anyone else the owner stays the same and the chown below
    // changes nothing; its group argument of -1 leaves the group alone in both cases.
    const uid_t owner = geteuid() == 0 ? OTHER_USER : geteuid();
    ASSERT_EQ(chown(file.c_str(), owner, static_cast<gid_t>(-1)), 0);
    const ProgramRun run = RunProgram(TONVALA_EXE, {option + file, "--time-limit=0.3", "00000000", DemoModulePath()});
    EXPECT_EQ(run.exitCode, 124) << option << run.err;
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // 07777 drops the file type but keeps the set-id and sticky bits, so those must be clear too.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << option;
    EXPECT_EQ(st.st_uid, owner) << option;
    EXPECT_NE(ReadFile(file), PRECIOUS) << option;
    EXPECT_FALSE(ReadFile(file).empty()) << option;
  }
}

// A directory where one file is meant, the reverse, and names that no
// format knows, each said in one line before anything runs.
TEST(FileOutputs, AFolderWhereAFileIsMeantAndTheReverseAreSaid) {
  const std::string dir = testing_support::MakeTempDir("kinds");
  const std::string song = ShortSong(dir);
  WriteFile(dir + "/B.MOD", ReadFile(dir + "/" + song));
  WriteFile(dir + "/taken.wav", PRECIOUS);
  fs::create_directory(dir + "/folder");
  struct Case {
    std::string output;
    bool list;
    int status;
    std::string says;
  };
  // Status 1 means an output that does not fit this run, status 2 a value that the option itself
  // refuses: film has no ending and gets 1, x.avi has an unknown one and gets 2.
  const Case cases[] = {
      {"--video=v.mp4", true, 1, "--video=v.mp4 names one file, but a list of modules writes one file per module"},
      {"--wav=taken.wav", true, 1, "--wav=taken.wav names one file, but a list of modules"},
      {"--report=r.report", true, 1, "(it takes FOLDER/NAME.report)"},
      {"--wav=-", true, 1, "--wav=- names one file"},
      {"--wav=folder", false, 1, "cannot write folder: Is a directory (a folder takes the files of a list of modules)"},
      {"--video=folder", false, 1, "cannot write folder: Is a directory (a folder takes the files of a list of modules)"},
      {"--video=film", false, 1, "cannot write film as a video: its name ends in none of .mkv, .mp4 or .webm"},
      {"--video=x.avi", false, 2, "invalid value in '--video=x.avi': a film's name ends in .mkv, .mp4 or .webm"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {c.output, "00000000", song};
    if (c.list) args.push_back("B.MOD");
    const ProgramRun run = RunProgram(TONVALA_EXE, args, {.workDir = dir, .timeoutSeconds = 30});
    EXPECT_EQ(run.exitCode, c.status) << c.output;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.output << ": " << run.err;
    // A refused option value is told in two lines, every other refusal here in one.
    EXPECT_EQ(Lines(run.err), c.status == 2 ? 2 : 1) << run.err;
    EXPECT_TRUE(run.out.empty()) << c.output << ": the program ran";
  }
  EXPECT_FALSE(fs::exists(dir + "/v.mp4"));
  EXPECT_FALSE(fs::exists(dir + "/r.report"));
  // A list must not replace an existing file that was given where it needs a folder.
  EXPECT_EQ(ReadFile(dir + "/taken.wav"), PRECIOUS);
}

// Links in a folder that every user may write to, with the sticky bit (the
// shared temporary folder), are followed only when they belong to the user
// or to the folder's owner; elsewhere every link is followed.
TEST(SharedFolders, ALinkThatAnotherUserPlantedThereIsNeverFollowed) {
  // Only root can hand a link to another owner, so whenever the test does run, "the user" in the
  // cases is uid 0.
  if (geteuid() != 0) GTEST_SKIP() << "links of another user need root to make";
  struct Case {
    std::string what;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t linkOwner;
    bool linkToFolder;  // the link stands for a folder on the output's path
    bool followed;
  };
  // In the first row the link's owner 65534 is neither the user 0 nor the folder's owner 0, so it
  // is refused. In the fourth the folder belongs to 65534 as well, so the same link is followed.
  // The last two rows drop one condition each: 0777 has no sticky bit, and 0755 lets nobody but
  // the owner write.
  const Case cases[] = {
      {"another user's link in a shared folder", 01777, 0, OTHER_USER, false, false},
      {"another user's link to a folder there", 01777, 0, OTHER_USER, true, false},
      {"the user's own link there", 01777, 0, 0, false, true},
      {"a link of the shared folder's owner", 01777, OTHER_USER, OTHER_USER, false, true},
      {"another user's link in a folder without the sticky bit", 0777, 0, OTHER_USER, false, true},
      {"another user's link in the user's own folder", 0755, 0, OTHER_USER, true, true},
  };
  for (const Case& c : cases) {
    for (const std::string& option : FileOptions()) {
      const std::string tag = c.what + ", " + option;
      const std::string dir = testing_support::MakeTempDir("planted");
      const std::string shared = dir + "/shared";
      ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
      ASSERT_EQ(chown(shared.c_str(), c.folderOwner, 0), 0);
      // The mode is set on its own because mkdir applies the umask, which would take away the
      // write bits that make the folder shared.
      ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
      fs::create_directory(dir + "/real");
      // With linkToFolder, shared/x points at real and the output is shared/x/x.out, which lands
      // in real/x.out. Otherwise shared/x points straight at real/target and is itself the output.
      const std::string target = c.linkToFolder ? dir + "/real/x.out" : dir + "/real/target";
      WriteFile(target, PRECIOUS);
      const std::string link = shared + "/x";
      ASSERT_EQ(symlink((c.linkToFolder ? dir + "/real" : target).c_str(), link.c_str()), 0);
      // lchown changes the link itself; chown would follow it and change the owner of the target
      // instead.
      ASSERT_EQ(lchown(link.c_str(), c.linkOwner, 0), 0);
      const std::string output = c.linkToFolder ? link + "/x.out" : link;
      const ProgramRun run = RunProgram(TONVALA_EXE, {option + output, "--time-limit=0.3", "00000000", DemoModulePath()},
                                        {.workDir = dir, .timeoutSeconds = 30});
      if (c.followed) {
        EXPECT_EQ(run.exitCode, 124) << tag << run.err;
        // Changed bytes in the target show that the run wrote through the link rather than putting
        // a new file in the link's place.
        EXPECT_NE(ReadFile(target), PRECIOUS) << tag;
        EXPECT_FALSE(ReadFile(target).empty()) << tag;
      } else {
        EXPECT_EQ(run.exitCode, 1) << tag;
        EXPECT_EQ(run.err, "tonvala: will not write " + output +
                               ": it is a link that another user made in a folder that every user may write to\n")
            << tag;
        EXPECT_EQ(ReadFile(target), PRECIOUS) << tag;
      }
    }
  }
}

// Starts the program in `dir` with its output thrown away.
pid_t Start(const std::string& dir, const std::vector<std::string>& args) {
  // Returns while the program is still running, so that several can race; the caller must wait for
  // each pid.
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // _exit leaves without the cleanup and buffered output that the child copied from the test
    // process; status 127 counts as a failed run in the caller.
    if (chdir(dir.c_str()) != 0) _exit(127);
    testing_support::ExecProgram(TONVALA_EXE, args);
  }
  return pid;
}

// Runs that write one new name at once each finish with a whole file of
// their own; the name keeps one of them.
TEST(Races, RunsRacingForOneNewNameEachFinishWithAWholeFile) {
  // At most 8 x 300 = 2400 runs. The limit of five failures is checked between trials, so the
  // trial in progress still finishes and all its children are waited for.
  constexpr int RUNS = 8, TRIALS = 300;
  const std::string dir = testing_support::MakeTempDir("race");
  const std::string song = ShortSong(dir);
  const std::vector<std::string> args = {"--wav=out.wav", "--report=out.report", "00000000", song};
  const ProgramRun single = RunProgram(TONVALA_EXE, args, {.workDir = dir});
  ASSERT_EQ(single.exitCode, 0) << single.err;
  const std::string wav = ReadFile(dir + "/out.wav");
  const std::string report = ReadFile(dir + "/out.report");
  ASSERT_TRUE(ReadWav(wav).valid);
  // A header with hardly any sound could also be valid, and comparing the races with it would show
  // little.
  ASSERT_GT(wav.size(), 10000u);
  int failures = 0;
  for (int trial = 0; trial < TRIALS && failures < 5; ++trial) {
    // Both names must be gone before each trial, since the race is about creating them, not
    // replacing them.
    fs::remove(dir + "/out.wav");
    fs::remove(dir + "/out.report");
    std::vector<pid_t> runs;
    for (int i = 0; i < RUNS; ++i) runs.push_back(Start(dir, args));
    for (const pid_t pid : runs) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      EXPECT_TRUE(ok) << "trial " << trial << ": status " << status;
      failures += !ok;
    }
    // Every run has the same input and so should write the same bytes. Whichever file keeps the
    // name must equal the single run's; a mixture of two runs or a cut-off file would differ.
    const bool whole = ReadFile(dir + "/out.wav") == wav && ReadFile(dir + "/out.report") == report;
    EXPECT_TRUE(whole) << "trial " << trial;
    failures += !whole;
  }
  std::vector<std::string> left;
  // Anything besides the module and the two outputs would be a leftover working file of some run.
  // The names are sorted because a directory is listed in no fixed order.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"SHORT.MOD", "out.report", "out.wav"}));
}

// The sound of two seconds of the demo, as --wav writes it to a file.
struct Reference {
  std::string dir;
  std::string wav;
};

// ASSERT macros need a function that returns void, so a failed recording is only noted here and
// the caller still gets a Reference.
Reference RecordReference(const std::string& tag) {
  Reference r{testing_support::MakeTempDir(tag), {}};
  const ProgramRun run = RunProgram(TONVALA_EXE, {"--wav=ref.wav", "--time-limit=2", "00000000", DemoModulePath()},
                                    {.workDir = r.dir});
  EXPECT_EQ(run.exitCode, 124) << run.err;
  r.wav = ReadFile(r.dir + "/ref.wav");
  return r;
}

// The leading space separates it from the option it is appended to, and the quotes keep the
// module's path one argument.
const std::string DEMO_RUN = " --time-limit=2 00000000 '" + DemoModulePath() + "'";

TEST(Streams, TheWavStreamsToStandardOutputAndTheScreenGoesToStandardError) {
  const Reference ref = RecordReference("stream");
  ASSERT_TRUE(ReadWav(ref.wav).valid);
  // Into a pipe: a header that says "to the end", then the sound.
  const ProgramRun piped = RunProgram(TONVALA_EXE, {"--wav=-", "--time-limit=2", "00000000", DemoModulePath()});
  EXPECT_EQ(piped.exitCode, 124) << piped.err;
  ASSERT_GT(piped.out.size(), WAV_HEADER);
  // Bytes 4 to 7, the overall length, are taken from the piped header itself, and the comparison
  // stops at byte 40, before the data length. These two lengths may differ because a pipe cannot
  // be wound back to fill them in; the other 36 bytes must agree.
  EXPECT_EQ(piped.out.substr(0, 40), ref.wav.substr(0, 4) + piped.out.substr(4, 4) + ref.wav.substr(8, 32));
  EXPECT_TRUE(piped.out.substr(WAV_HEADER) == ref.wav.substr(WAV_HEADER));
  EXPECT_NE(piped.err.find("Titel: tonvala demo"), std::string::npos) << piped.err;
  // Into a file, through either name of standard output: the lengths are filled in.
  for (const char* name : {"-", "/dev/stdout"}) {
    const ProgramRun run = Shell(ref.dir, "$TONVALA --wav=" + std::string(name) + DEMO_RUN + " > out.wav 2> err.txt");
    EXPECT_EQ(run.exitCode, 124) << name << run.err;
    // Here the header is compared too, lengths included.
    EXPECT_TRUE(ReadFile(ref.dir + "/out.wav") == ref.wav) << name;
    EXPECT_NE(ReadFile(ref.dir + "/err.txt").find("Titel: tonvala demo"), std::string::npos) << name;
  }
}

TEST(Streams, AStreamIsNeverWrittenToATerminal) {
  const std::string dir = testing_support::MakeTempDir("stream-tty");
  // The pseudo-terminal is the program's standard output. A run that was not refused would end at
  // the time limit, with 124 instead of 1.
  testing_support::PtyProgram program(TONVALA_EXE, {"--wav=-", "--time-limit=0.3", "00000000", DemoModulePath()}, 30,
                                      100, {}, dir);
  EXPECT_EQ(program.WaitExit(20), 1);
  EXPECT_NE(program.output().find("tonvala: will not write --wav to standard output: it is a terminal"),
            std::string::npos)
      << program.output();
  // Not even the header's first four bytes may have reached the screen.
  EXPECT_EQ(program.output().find("RIFF"), std::string::npos);
}

TEST(Streams, OtherToolsReadTheStreamedSoundSampleForSample) {
  struct Case {
    std::string tool;
    std::string pipeline;  // after the program's own command
  };
  // Both tools are told to write raw unsigned 8-bit samples, the form the WAV's data has, so the
  // bytes can be compared directly.
  std::vector<Case> cases = {
      {"sox", "--wav=- | sox -t wav - -t u8 out.u8"},
      {"ffmpeg", "--wav=- | ffmpeg -nostdin -v error -i - -f u8 -y out.u8"},
  };
#ifdef TONVALA_HAVE_FLAC
  cases.push_back({"ffmpeg", "--flac=- | ffmpeg -nostdin -v error -f flac -i - -f u8 -y out.u8"});
  cases.push_back({"sox", "--flac=- | sox -t flac - -t u8 out.u8"});
#endif
  const Reference ref = RecordReference("tools");
  for (const Case& c : cases) {
    if (!HaveTool(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
    // "--wav=- | sox ..." is split into "--wav=-" and "| sox ...", so that the rest of the
    // program's arguments can go in between.
    const std::string program = c.pipeline.substr(0, c.pipeline.find(' '));
    const std::string tool = c.pipeline.substr(c.pipeline.find('|'));
    // Without this, the file left by the previous tool could pass for the output of one that wrote
    // nothing.
    fs::remove(ref.dir + "/out.u8");
    // The pipeline's own status is the tool's, so the braces save the program's status in a file
    // before it is lost. The program's messages are thrown away, which leaves run.err to the tool
    // alone.
    const ProgramRun run =
        Shell(ref.dir, "{ $TONVALA " + program + DEMO_RUN + " 2>/dev/null; echo $? > status; } " + tool);
    EXPECT_EQ(run.exitCode, 0) << c.pipeline << run.err;
    EXPECT_EQ(run.err, "") << c.pipeline;
    EXPECT_EQ(ReadFile(ref.dir + "/status"), "124\n") << c.pipeline;
    EXPECT_TRUE(ReadFile(ref.dir + "/out.u8") == ref.wav.substr(WAV_HEADER)) << c.pipeline;
  }
}

#ifdef TONVALA_HAVE_FLAC
// The FLAC file decoded, as 8-bit unsigned samples; its rate and channels.
struct Decoded {
  std::string samples;
  std::string format;  // "RATE,CHANNELS"
};

Decoded DecodeFlac(const std::string& dir, const std::string& file) {
  Shell(dir, "ffmpeg -nostdin -v error -i " + file + " -f u8 -y decoded.u8");
  // csv=p=0 leaves out the section name, and tr removes the line end, so the text can be compared
  // whole.
  const ProgramRun probe = Shell(
      dir, "ffprobe -v error -show_entries stream=sample_rate,channels -of csv=p=0 " + file + " | tr -d '\\n'");
  return {ReadFile(dir + "/decoded.u8"), probe.out};
}

// Both files come from one run, so any difference lies in how the sound was written, not in how it
// was played.
TEST(Flac, ItsDecodedSamplesAreTheWavsAtTheWavsRate) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  struct Case {
    std::vector<std::string> args;
    bool sound;
  };
  const Case cases[] = {
      {{"--time-limit=3", "00000000", DemoModulePath()}, true},
      {{"--time-limit=2", "01111000", DemoModulePath()}, true},
      {{"00000000", "NO-SUCH.MOD"}, false},  // the card never plays
  };
  for (const Case& c : cases) {
    const std::string dir = testing_support::MakeTempDir("flac");
    std::vector<std::string> args = {"--flac=out.flac", "--wav=out.wav"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = RunProgram(TONVALA_EXE, args, {.workDir = dir});
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 124) << run.err;
    // The run without a module must also leave a real FLAC stream, not an empty file.
    EXPECT_EQ(ReadFile(dir + "/out.flac").substr(0, 4), "fLaC");
    const testing_support::WavFile wav = ReadWav(ReadFile(dir + "/out.wav"));
    const Decoded flac = DecodeFlac(dir, "out.flac");
    EXPECT_EQ(flac.format, std::to_string(wav.rate) + ",2") << c.args[1];
    EXPECT_EQ(flac.samples.size(), wav.data.size()) << c.args[1];
    EXPECT_TRUE(flac.samples == wav.data) << c.args[1];
    // Two empty results would be equal too; this makes sure that sound is there where it should be
    // and absent for the missing module.
    EXPECT_EQ(wav.data.empty(), !c.sound);
  }
}

#endif

// The files the dynamic linker opened during a run, as it tells them.
std::string LoadedFiles(const std::vector<std::string>& args) {
  // LD_DEBUG=files makes glibc's dynamic linker report on standard error, so the text also holds
  // whatever the program itself says there.
  return RunProgram(TONVALA_EXE, args, {.environment = {"LD_DEBUG=files"}}).err;
}

// The outputs whose writer sits in a library of its own beside the program.
struct OutputLibrary {
  std::string option;      // takes the file's path
  std::string file;        // a file it writes
  std::string library;     // the program's library
  std::string dependency;  // what the library alone links
  std::string refusal;     // how its absence is said
};

// Holds only what the build supports and may be empty; the loops over it then check nothing.
const std::vector<OutputLibrary> OUTPUT_LIBRARIES = {
#ifdef TONVALA_HAVE_FLAC
    {"--flac=", "a.flac", "tonvala-flac.so", "libFLAC", "no FLAC library ("},
#endif
#ifdef TONVALA_HAVE_PNG
    {"--screenshot=", "a.png", "tonvala-png.so", "libpng16", "no PNG library ("},
#endif
};

TEST(OutputLibraries, OnlyARunThatWritesTheOutputLoadsItsLibrary) {
  const std::string dir = testing_support::MakeTempDir("library-loading");
  const std::string wav = LoadedFiles({"--wav=" + dir + "/a.wav", "--time-limit=0.3", "00000000", DemoModulePath()});
  // The checks below look for names that must be missing, and an empty report would satisfy them
  // all. Finding libc.so shows that there is a report to search.
  ASSERT_NE(wav.find("libc.so"), std::string::npos) << "the dynamic linker told of its files";
  for (const OutputLibrary& o : OUTPUT_LIBRARIES) {
    const std::string run = LoadedFiles({o.option + dir + "/" + o.file, "--time-limit=0.3", "00000000", DemoModulePath()});
    EXPECT_NE(run.find(o.library), std::string::npos) << o.option;
    EXPECT_NE(run.find(o.dependency), std::string::npos) << o.option;
    EXPECT_EQ(wav.find(o.library), std::string::npos) << o.option;
    EXPECT_EQ(wav.find(o.dependency), std::string::npos) << o.option;
  }
  // Nor does a run that writes files only load zlib, or the maths library
  // (which the sanitizers' runtime links itself).
  EXPECT_EQ(wav.find("libz.so"), std::string::npos);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(wav.find("libm.so"), std::string::npos);
#endif
}

TEST(OutputLibraries, WithoutItsLibraryTheOutputIsRefusedInOneLine) {
  for (const OutputLibrary& o : OUTPUT_LIBRARIES) {
    const std::string dir = testing_support::MakeTempDir("library-absent");
    const std::string program = dir + "/player";
    // The copy stands alone in a fresh folder, so the real libraries beside the original program
    // are not beside this one.
    fs::copy_file(TONVALA_EXE, program);
    // The file begins like a shared library but cannot be loaded. The literal is in two parts
    // because the E would otherwise be read as another hex digit of \x7f.
    WriteFile(dir + "/" + o.library, "\x7f" "ELF but nothing more");
    const std::string path = dir + "/" + o.file;
    const ProgramRun run =
        RunProgram(program, {o.option + path, "--text-dump=" + dir + "/dump.txt", "00000000", DemoModulePath()});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // Only the beginning is compared, up to the open bracket, so the reason given inside it may
    // vary.
    EXPECT_EQ(run.err.rfind("tonvala: cannot write " + path + ": " + o.refusal, 0), 0u) << run.err;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_EQ(ReadFile(dir + "/dump.txt"), "") << "the program did not run";
    // The refusal must not leave an empty file under the output's name.
    EXPECT_FALSE(fs::exists(path)) << o.option;
  }
}

}  // namespace
