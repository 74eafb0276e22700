// Live play in a terminal, as a listener has it: resizing, the status line,
// a pause that holds everything, jumps while paused, the jump back, and the
// keys for the previous and the next module of a list. Each test reads what
// the program drew; none depends on how fast it ran.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/run/host_keys.h"
#include "tests/support/pty_program.h"
#include "tests/support/run_program.h"

namespace {

using testing_support::DemoModulePath;
using testing_support::PtyProgram;

constexpr const char* TAKE_SCREEN = "\x1b[?1049h";
constexpr const char* STATUS_ROW = "\x1b[26;1H\x1b[0m";
constexpr const char* LEFT = "\x1b[D";
constexpr const char* RIGHT = "\x1b[C";
constexpr double WAIT = 20;

// The status lines the program drew from `from` on, oldest first.
std::vector<std::string> StatusLines(const std::string& out, std::size_t from = 0) {
  std::vector<std::string> lines;
  for (std::size_t at = out.find(STATUS_ROW, from); at != std::string::npos; at = out.find(STATUS_ROW, at + 1)) {
    const std::size_t start = at + std::string(STATUS_ROW).size();
    const std::size_t end = out.find("\x1b[K", start);
    if (end == std::string::npos) break;
    lines.push_back(out.substr(start, end - start));
  }
  return lines;
}

std::string LastStatus(const PtyProgram& program, std::size_t from = 0) {
  const std::vector<std::string> lines = StatusLines(program.output(), from);
  return lines.empty() ? std::string{} : lines.back();
}

// Seconds of the elapsed time at the start of a status line (" m:ss.s / ...").
double Elapsed(const std::string& status) {
  const std::size_t colon = status.find(':');
  if (colon == std::string::npos) return -1;
  return std::stod(status.substr(0, colon)) * 60 + std::stod(status.substr(colon + 1, 4));
}

// The order position the status line names ("pos 0a").
int Position(const std::string& status) {
  const std::size_t at = status.find("pos ");
  return at == std::string::npos ? -1 : std::stoi(status.substr(at + 4, 2), nullptr, 16);
}

// Waits until a status line drawn after `from` satisfies `holds`.
template <typename Holds>
bool WaitForStatus(PtyProgram& program, std::size_t from, Holds holds) {
  for (int i = 0; i < 400; ++i) {
    for (const std::string& line : StatusLines(program.output(), from)) {
      if (holds(line)) return true;
    }
    program.WaitFor("\x01", 0.05);  // reads on for a moment
  }
  return false;
}

std::vector<std::string> LivePlay(std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--no-audio", "--no-window"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"00000000", DemoModulePath()});
  return args;
}

TEST(LivePlay, ResizingBelowTheScreenShowsOneLineAndBackAboveRedrawsAll) {
  PtyProgram program(TONVALA_EXE, LivePlay(), 26, 80);
  ASSERT_TRUE(program.WaitFor("Titel: ", WAIT));
  const std::size_t beforeShrink = program.output().size();
  program.Resize(20, 70);
  const std::string misfit = "the terminal's 70x20 characters do not fit the 80x25 screen";
  const std::string alone = "\x1b[0m\x1b[H\x1b[2J" + misfit.substr(0, 70);
  ASSERT_TRUE(program.WaitFor(alone, WAIT, beforeShrink));
  // A while later the line is all there is: no screen, no status line.
  program.WaitFor("\x01", 1.0);
  const std::size_t shown = program.output().find(alone, beforeShrink);
  EXPECT_EQ(program.output().substr(shown), alone);
  const std::size_t beforeGrow = program.output().size();
  program.Resize(30, 100);
  ASSERT_TRUE(program.WaitFor("Titel: ", WAIT, beforeGrow));
  EXPECT_EQ(program.output().find("\x1b[0m\x1b[2J\x1b[H", beforeGrow), beforeGrow) << "the whole screen at once";
  ASSERT_TRUE(WaitForStatus(program, beforeGrow, [](const std::string&) { return true; }));
  program.Type("\x1b");
  EXPECT_EQ(program.WaitExit(WAIT), 128);
}

TEST(LivePlay, ARunThatStartsSmallShowsTheScreenOnceTheTerminalIsLargeEnough) {
  PtyProgram program(TONVALA_EXE, LivePlay(), 20, 60);
  ASSERT_TRUE(program.WaitFor("do not fit the 80x25 screen; its text follows at exit", WAIT));
  program.WaitFor("\x01", 0.5);
  EXPECT_EQ(program.output().find(TAKE_SCREEN), std::string::npos);
  program.Resize(26, 80);
  ASSERT_TRUE(program.WaitFor(TAKE_SCREEN, WAIT));
  ASSERT_TRUE(program.WaitFor("Titel: ", WAIT, program.output().find(TAKE_SCREEN)));
  program.Type("\x1b");
  EXPECT_EQ(program.WaitExit(WAIT), 128);
}

TEST(LivePlay, TheStatusLineFitsEightyColumnsAndListsEveryKey) {
  PtyProgram program(TONVALA_EXE, LivePlay(), 26, 80);
  ASSERT_TRUE(WaitForStatus(program, 0, [](const std::string& line) { return line.find("pos ") != std::string::npos; }));
  const std::string line = LastStatus(program);
  EXPECT_LE(host::Columns(line), 80u) << line;
  EXPECT_NE(line.find("Esc stop"), std::string::npos) << line;
  EXPECT_NE(line.find("Enter stop"), std::string::npos) << line;
  const auto course = testing_support::RunProgram(TONVALA_EXE, {"--course", "00000000", DemoModulePath()});
  const double seconds = std::stod(testing_support::ReportValue(course.out, "pass_seconds"));
  const long tenths = static_cast<long>(seconds * 10);
  const std::string length = std::to_string(tenths / 600) + ":" + (tenths / 10 % 60 < 10 ? "0" : "") +
                             std::to_string(tenths / 10 % 60) + "." + std::to_string(tenths % 10);
  EXPECT_NE(line.find(" / " + length), std::string::npos) << "the song's length from its course: " << line;
  program.Type("\x1b");
  EXPECT_EQ(program.WaitExit(WAIT), 128);
}

// While paused a key for the program waits, a jump ahead moves the song at
// once (still paused), and Esc ends the run at once.
TEST(LivePlay, PauseHoldsTheProgramsKeysButNotJumps) {
  PtyProgram program(TONVALA_EXE, LivePlay(), 26, 80);
  ASSERT_TRUE(WaitForStatus(program, 0, [](const std::string& line) { return Elapsed(line) >= 1.0; }));
  program.Type(" ");
  ASSERT_TRUE(program.WaitFor("PAUSED", WAIT));
  const std::size_t paused = program.output().find("PAUSED");
  program.WaitFor("\x01", 0.5);
  const std::string atPause = LastStatus(program, paused);
  program.Type("+");
  program.WaitFor("\x01", 1.0);
  const std::string afterPlus = LastStatus(program, paused);
  EXPECT_NE(afterPlus.find("PAUSED"), std::string::npos) << afterPlus;
  EXPECT_EQ(Position(afterPlus), Position(atPause)) << "the key waits: " << afterPlus;
  EXPECT_EQ(Elapsed(afterPlus), Elapsed(atPause));
  const std::size_t beforeJump = program.output().size();
  program.Type(RIGHT);
  ASSERT_TRUE(WaitForStatus(program, beforeJump, [&](const std::string& line) {
    return line.find("PAUSED") != std::string::npos && Elapsed(line) >= Elapsed(atPause) + 9.9;
  })) << LastStatus(program);
  const std::string jumped = LastStatus(program, beforeJump);
  // Play goes on, and the waiting + moves the song one pattern on.
  const std::size_t beforeResume = program.output().size();
  program.Type(" ");
  ASSERT_TRUE(WaitForStatus(program, beforeResume, [&](const std::string& line) {
    return line.find("PAUSED") == std::string::npos && Position(line) > Position(jumped);
  })) << LastStatus(program);
  program.Type(" ");
  ASSERT_TRUE(program.WaitFor("PAUSED", WAIT, beforeResume + 1));
  program.Type("\x1b");
  EXPECT_EQ(program.WaitExit(5), 128);
}

TEST(LivePlay, TheLeftArrowGoesTenSecondsBackAndPlaysOn) {
  // Heard through a sound device (SDL's that writes to a file).
  PtyProgram program(TONVALA_EXE, {"--no-window", "--start=24", "00000000", DemoModulePath()}, 26, 80,
                     {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/null"});
  ASSERT_TRUE(WaitForStatus(program, 0, [](const std::string& line) { return Elapsed(line) >= 24.2; }));
  const double before = Elapsed(LastStatus(program));
  const std::size_t beforeJump = program.output().size();
  program.Type(LEFT);
  ASSERT_TRUE(WaitForStatus(program, beforeJump, [&](const std::string& line) {
    return Elapsed(line) < before - 7 && Elapsed(line) > before - 11;  // the key acts a moment after the line
  })) << LastStatus(program);
  // It plays on from there, and the screen is the program's.
  ASSERT_TRUE(WaitForStatus(program, beforeJump, [&](const std::string& line) { return Elapsed(line) > before - 8.5; }));
  EXPECT_NE(program.output().find("Titel: ", beforeJump), std::string::npos);
  EXPECT_EQ(program.output().find("\x1b[?1049l", beforeJump), std::string::npos) << "the screen stays the run's";
  // Paused, the jump back takes effect and play stays paused.
  program.Type(" ");
  ASSERT_TRUE(program.WaitFor("PAUSED", WAIT, beforeJump));
  const std::size_t paused = program.output().size();
  program.WaitFor("\x01", 0.3);
  const double atPause = Elapsed(LastStatus(program, beforeJump));
  program.Type(LEFT);
  ASSERT_TRUE(WaitForStatus(program, paused, [&](const std::string& line) {
    return line.find("PAUSED") != std::string::npos && Elapsed(line) < atPause - 9 && Elapsed(line) > atPause - 11;
  })) << LastStatus(program);
  program.WaitFor("\x01", 0.5);
  EXPECT_NE(LastStatus(program).find("PAUSED"), std::string::npos) << LastStatus(program);
  program.Type("\x1b");
  EXPECT_EQ(program.WaitExit(WAIT), 128);
}

// The sound without the card's silent bytes (0x80): what SDL's file device
// wrote, where it inserts silence whenever its queue ran dry for a moment.
std::string Audible(std::string_view bytes) {
  std::string out;
  for (const char b : bytes) {
    if (static_cast<unsigned char>(b) != 0x80) out += b;
  }
  return out;
}

// What the listener heard across a jump back is the uninterrupted run up to
// the key, then the same run from ten seconds before it, byte for byte.
TEST(LivePlay, AfterAJumpBackTheSoundIsTheUninterruptedRunsByteForByte) {
  const std::string dir = testing_support::MakeTempDir("backsound");
  const std::string module = DemoModulePath();
  ASSERT_EQ(testing_support::RunProgram(TONVALA_EXE, {"--wav=" + dir + "/full.wav", "--time-limit=30", "00000000", module})
                .exitCode,
            124);
  const std::string full = testing_support::ReadFile(dir + "/full.wav").substr(44);
  const auto course = testing_support::RunProgram(TONVALA_EXE, {"--course", "00000000", module});
  const double rate = std::stod(testing_support::ReportValue(course.out, "frame_rate"));
  PtyProgram program(TONVALA_EXE, {"--no-window", "--start=20", "00000000", module}, 26, 80,
                     {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + dir + "/heard.raw"});
  ASSERT_TRUE(WaitForStatus(program, 0, [](const std::string& line) { return Elapsed(line) >= 20.5; }));
  const std::size_t beforeJump = program.output().size();
  program.Type(LEFT);
  ASSERT_TRUE(WaitForStatus(program, beforeJump, [](const std::string& line) {
    return Elapsed(line) >= 11.5 && Elapsed(line) < 15;
  }));
  program.Type("\x1b");
  ASSERT_EQ(program.WaitExit(WAIT), 128);
  const std::string heard = Audible(testing_support::ReadFile(dir + "/heard.raw"));
  // full's audible bytes, and how many of them come before each byte of it.
  const std::string audible = Audible(full);
  std::vector<std::size_t> before(full.size() + 1, 0);
  for (std::size_t n = 0; n < full.size(); ++n) before[n + 1] = before[n] + (static_cast<unsigned char>(full[n]) != 0x80);
  const auto start = 2 * static_cast<std::size_t>(std::llround(20 * rate));
  const auto back = 2 * static_cast<std::size_t>(std::llround(10 * rate));
  // Where what was heard first leaves the uninterrupted run: the key came
  // at that frame or a little before it (or at the next frame, when the
  // bytes up to it are silent ones, which the comparison leaves out).
  std::size_t same = 0;
  while (same < heard.size() && before[start] + same < audible.size() && heard[same] == audible[before[start] + same]) ++same;
  std::size_t leaves = start;
  while (leaves < full.size() && before[leaves] - before[start] < same) ++leaves;
  bool found = false;
  for (std::size_t key = leaves + leaves % 2; key + 8192 > leaves && key > start && key >= back && !found; key -= 2) {
    const std::size_t first = before[key] - before[start];  // heard before the key
    const std::string_view rest = std::string_view(heard).substr(first);
    found = first <= same && rest.size() > 1000 && std::string_view(audible).substr(before[key - back], rest.size()) == rest;
  }
  // Where what was heard after it stands in the uninterrupted run, if anywhere.
  const std::size_t after = audible.find(heard.substr(same, 4000));
  EXPECT_TRUE(found) << heard.size() << " audible bytes heard, " << same << " as the run from the start (byte "
                     << start << " on), which it leaves at byte " << leaves << "; what follows is the run's from its "
                     << (after == std::string::npos ? std::string("nowhere") : std::to_string(after))
                     << "th audible byte on, the key's run at " << before[leaves - back];
}

// Each whole screen the terminal drew from `from` on: the 25 rows as drawn
// (characters and colours), from the cursor's move home to the last row.
std::vector<std::string> ScreensDrawn(const std::string& out, std::size_t from) {
  std::vector<std::string> screens;
  for (std::size_t at = out.find("\x1b[H", from); at != std::string::npos; at = out.find("\x1b[H", at + 1)) {
    std::size_t end = at;
    for (int row = 0; row < 24 && end != std::string::npos; ++row) end = out.find("\r\n", end + 1);
    if (end != std::string::npos) end = out.find("\x1b[0m", end);
    if (end == std::string::npos) break;
    screens.push_back(out.substr(at, end + 4 - at));
  }
  return screens;
}

// The characters of a drawn screen, row by row, without the colours.
std::vector<std::string> Characters(const std::string& drawn) {
  std::vector<std::string> rows(1);
  for (std::size_t i = std::string("\x1b[H").size(); i < drawn.size(); ++i) {
    if (drawn[i] == '\x1b') {
      i = drawn.find('m', i);
    } else if (drawn[i] == '\n') {
      rows.emplace_back();
    } else if (drawn[i] != '\r') {
      rows.back() += drawn[i];
    }
  }
  return rows;
}

// The fresh machine that a jump back runs silently to its moment shows
// nothing of its way there (the program's start): the terminal keeps the
// screen until the jump lands, and then draws what an uninterrupted run
// shows at that moment, colours and all.
TEST(LivePlay, AfterAJumpBackTheTerminalShowsTheUninterruptedRunsScreen) {
  PtyProgram program(TONVALA_EXE, LivePlay({"--start=20"}), 26, 80);
  ASSERT_TRUE(WaitForStatus(program, 0, [](const std::string& line) { return Elapsed(line) >= 20.5; }));
  const std::vector<std::string> before = ScreensDrawn(program.output(), 0);
  ASSERT_FALSE(before.empty());
  const std::size_t beforeJump = program.output().size();
  program.Type(LEFT);
  ASSERT_TRUE(WaitForStatus(program, beforeJump, [](const std::string& line) { return Elapsed(line) < 15; }));
  // What the terminal showed meanwhile settles.
  program.Type(" ");
  ASSERT_TRUE(program.WaitFor("PAUSED", WAIT, beforeJump));
  const double landed = Elapsed(LastStatus(program, beforeJump));
  program.Type("\x1b");
  ASSERT_EQ(program.WaitExit(WAIT), 128);
  const std::vector<std::string> after = ScreensDrawn(program.output(), beforeJump);
  ASSERT_FALSE(after.empty()) << "the fresh run draws its screen";
  for (const std::string& screen : after) EXPECT_EQ(screen, before.back()) << "only the run's screen is drawn";
  const std::string dir = testing_support::MakeTempDir("backscreen");
  ASSERT_EQ(testing_support::RunProgram(TONVALA_EXE, {"--text-dump=" + dir + "/dump.txt",
                                                      "--time-limit=" + std::to_string(landed), "00000000",
                                                      DemoModulePath()})
                .exitCode,
            124);
  const std::vector<std::string> uninterrupted =
      testing_support::DumpLines(testing_support::ReadFile(dir + "/dump.txt"));
  const std::vector<std::string> shown = Characters(after.back());
  ASSERT_EQ(shown.size(), 25u);
  ASSERT_EQ(uninterrupted.size(), 25u);
  for (std::size_t row = 0; row < 25; ++row) {
    // Blanks at the ends of the rows aside.
    std::string drawn = shown[row];
    while (!drawn.empty() && drawn.back() == ' ') drawn.pop_back();
    std::string dumped = uninterrupted[row];
    while (!dumped.empty() && dumped.back() == ' ') dumped.pop_back();
    EXPECT_EQ(drawn, dumped) << "row " << row;
  }
}

// A copy of the program whose sound device (see stalling_sound.cpp) holds a
// deep lead and stops playing for good once 2.05 s of sound were heard.
std::string ProgramWithStallingSound() {
  const std::string dir = testing_support::MakeTempDir("stalling");
  std::filesystem::copy_file(TONVALA_EXE, dir + "/tonvala");
  std::filesystem::copy_file(TONVALA_STALLING_SOUND, dir + "/tonvala-pulse.so");
  return dir + "/tonvala";
}

// Seconds of sound the device says the machine made.
double MadeSeconds(const std::string& out) {
  const std::string said = "test device: the machine made ";
  const std::size_t at = out.find(said);
  return at == std::string::npos ? -1 : std::stod(out.substr(at + said.size()));
}

// The machine runs up to a lead ahead of what is heard; the status line
// tells what is heard: the time and the place the sound has reached, not
// those of the machine. A key is still answered at once.
TEST(LivePlay, TheStatusLineTellsWhatIsHeardNotWhereTheMachineIsAhead) {
  PtyProgram program(ProgramWithStallingSound(), {"--no-window", "00000000", DemoModulePath()}, 26, 80,
                     {"SDL_AUDIODRIVER=pulse"});
  ASSERT_TRUE(program.WaitFor("test device: stalled", WAIT));
  const std::size_t stalled = program.output().find("test device: stalled");
  // The machine runs on to the end of its lead meanwhile, and waits there.
  program.WaitFor("\x01", 1.5);
  const std::vector<std::string> lines = StatusLines(program.output(), stalled);
  ASSERT_FALSE(lines.empty());
  // The song's time runs a little ahead of its sound (the program mixes
  // ahead into the card's buffer), but far less than the lead.
  for (const std::string& line : lines) {
    EXPECT_GE(Elapsed(line), 1.9) << line;
    EXPECT_LE(Elapsed(line), 2.2) << "no later than what was heard: " << line;
  }
  // The place the sound has reached: with the demo's six ticks of 50 Hz a
  // row, row 0x11 of the first pattern.
  EXPECT_EQ(Position(lines.back()), 0) << lines.back();
  EXPECT_NE(lines.back().find("row 11"), std::string::npos) << lines.back();
  // A jump is shown at once, though the device plays nothing more.
  const std::size_t beforeKey = program.output().size();
  program.Type(RIGHT);
  EXPECT_TRUE(WaitForStatus(program, beforeKey, [](const std::string& line) { return Elapsed(line) >= 12; }))
      << LastStatus(program);
  program.Type("\x1b");
  ASSERT_EQ(program.WaitExit(WAIT), 128);
  EXPECT_GE(MadeSeconds(program.output()), 2.05 + 0.5) << "the machine ran ahead by its lead";
}

// A run that ends by itself is heard to its end, and the terminal shows
// what is heard until then: the last status line tells the end.
TEST(LivePlay, AtTheEndTheStatusLineFollowsTheSoundToItsEnd) {
  PtyProgram program(ProgramWithStallingSound(), {"--no-window", "--time-limit=2", "00000000", DemoModulePath()}, 26,
                     80, {"SDL_AUDIODRIVER=pulse", "TONVALA_TEST_STALL_SECONDS=1000"});
  ASSERT_EQ(program.WaitExit(WAIT), 124);
  const std::size_t left = program.output().rfind("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos);
  const std::vector<std::string> lines = StatusLines(program.output().substr(0, left));
  ASSERT_FALSE(lines.empty());
  EXPECT_GE(Elapsed(lines.back()), 1.9) << lines.back();
  EXPECT_GE(MadeSeconds(program.output()), 1.9);
}

// A run that writes files would write them anew from the start: it says so
// and plays on.
TEST(LivePlay, NoJumpBackWhileWritingFiles) {
  const std::string dir = testing_support::MakeTempDir("noback");
  PtyProgram program(TONVALA_EXE, LivePlay({"--real-time", "--report=" + dir + "/r.txt", "--start=12"}), 26, 80);
  ASSERT_TRUE(WaitForStatus(program, 0, [](const std::string& line) { return Elapsed(line) >= 12.2; }));
  const std::size_t beforeJump = program.output().size();
  program.Type(LEFT);
  ASSERT_TRUE(program.WaitFor("no jump back while writing files", WAIT, beforeJump));
  EXPECT_TRUE(WaitForStatus(program, beforeJump, [](const std::string& line) { return Elapsed(line) >= 12.5; }));
  program.Type("\x1b");
  EXPECT_EQ(program.WaitExit(WAIT), 128);
}

// Page Down goes on to the next module, Page Up back to the one before.
TEST(LivePlay, PageUpAndPageDownMoveThroughTheList) {
  const std::string dir = testing_support::MakeTempDir("listkeys");
  for (const char* name : {"A.MOD", "B.MOD", "C.MOD"}) std::filesystem::copy_file(DemoModulePath(), dir + "/" + name);
  // Heard through a sound device (SDL's that writes to a file), which a
  // pause holds.
  PtyProgram program(TONVALA_EXE, {"--no-window", "--real-time", "--report=out", "00000000", "A.MOD", "B.MOD", "C.MOD"},
                     26, 80, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/null"}, dir);
  const auto nextScreen = [&program](std::size_t from) {
    EXPECT_TRUE(program.WaitFor(TAKE_SCREEN, WAIT, from));
    const std::size_t at = program.output().find(TAKE_SCREEN, from);
    EXPECT_TRUE(program.WaitFor("Titel: ", WAIT, at));
    return at + 1;
  };
  std::size_t at = nextScreen(0);  // A
  EXPECT_TRUE(WaitForStatus(program, 0, [](const std::string& line) { return line.find("Esc end") != std::string::npos; }))
      << LastStatus(program);
  // Paused, the next module still plays at once.
  program.Type(" ");
  ASSERT_TRUE(program.WaitFor("PAUSED", WAIT, at));
  program.Type("\x1b[6~");
  at = nextScreen(at);  // B
  EXPECT_TRUE(WaitForStatus(program, at, [](const std::string& line) {
    return Elapsed(line) >= 0.3 && line.find("PAUSED") == std::string::npos;
  })) << LastStatus(program);
  ASSERT_TRUE(std::filesystem::exists(dir + "/out/A.report"));
  std::filesystem::remove(dir + "/out/A.report");
  program.Type("\x1b[5~");
  at = nextScreen(at);  // A again
  program.Type("\x1b");
  EXPECT_EQ(program.WaitExit(WAIT), 128);
  EXPECT_TRUE(std::filesystem::exists(dir + "/out/A.report"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/out/B.report"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/out/C.report"));
  // A module played twice counts once, with its last result.
  EXPECT_NE(program.output().find("3 modules: 1 played, 0 could not be read, 0 failed to write, 1 stopped, 1 not played"),
            std::string::npos)
      << program.output().substr(program.output().size() > 400 ? program.output().size() - 400 : 0);
}

// A file that cannot be written any more (a full disk) shows in the status
// line while the song plays, not only at the end.
TEST(LivePlay, AWriteThatFailsShowsInTheStatusLineAtOnce) {
  PtyProgram program(TONVALA_EXE, LivePlay({"--real-time", "--wav=/dev/full"}), 26, 80);
  ASSERT_TRUE(WaitForStatus(program, 0, [](const std::string& line) { return line.find("WRITE FAILED") != std::string::npos; }));
  EXPECT_EQ(program.WaitExit(0.5), -1) << "it plays on";
  program.Type("\x1b");
  EXPECT_EQ(program.WaitExit(WAIT), 1);
}

}  // namespace
