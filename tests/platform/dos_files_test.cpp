// Files the host holds in memory open, read and seek as host files do.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/memory.h"
#include "tests/support/run_program.h"

namespace {

using platform::DosFiles;
using platform::DosResult;

const std::vector<std::uint8_t> BYTES = {'M', '.', 'K', '.', 1, 2, 3, 4, 5, 6};

// The memory is declared before the files because they are built from it.
struct HeldFiles : testing::Test {
  platform::Memory memory;
  DosFiles files{memory};

  // The default name is in lower case while SetUp holds it in capitals, so each plain open also
  // relies on case being ignored.
  std::uint16_t OpenHeld(const std::string& name = "song.mod") {
    const DosResult r = files.Open(name, 0);
    EXPECT_FALSE(r.carry) << name;
    return r.ax;
  }
  // Reading less than asked, or nothing at the end, is no error: carry stays clear and AX tells
  // how many bytes came.
  std::vector<std::uint8_t> Read(std::uint16_t handle, std::uint16_t count) {
    std::vector<std::uint8_t> out(count);
    const DosResult r = files.ReadToHost(handle, out.data(), count);
    EXPECT_FALSE(r.carry);
    out.resize(r.ax);
    return out;
  }
  void SetUp() override { files.Hold("SONG.MOD", BYTES); }
};

TEST_F(HeldFiles, OpenInAnyLetterCaseAndReadShortAtTheEnd) {
  const std::uint16_t h = OpenHeld("Song.Mod");
  EXPECT_EQ(Read(h, 4), std::vector<std::uint8_t>(BYTES.begin(), BYTES.begin() + 4));
  EXPECT_EQ(Read(h, 100), std::vector<std::uint8_t>(BYTES.begin() + 4, BYTES.end()));
  EXPECT_TRUE(Read(h, 100).empty());
  EXPECT_EQ(files.openCount(), 1);
  EXPECT_FALSE(files.Close(h).carry);
  // The first close gave the handle up, so closing it again has to fail.
  EXPECT_TRUE(files.Close(h).carry);
  EXPECT_EQ(files.openCount(), 0);
}

TEST_F(HeldFiles, SeekAsTheHostFileOfTheSameBytes) {
  const std::string path = testing_support::MakeTempDir("held") + "/song.bin";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is opened below.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(BYTES.data()), BYTES.size());
  struct Case {
    std::uint8_t method;
    std::int32_t offset;
  };
  // From the start, from here (either way), from the end, past the end, before the start.
  const Case cases[] = {{0, 3}, {1, 2}, {1, -4}, {2, -1}, {2, 5}, {0, 12}, {1, -20}, {2, -11}};
  const std::uint16_t held = OpenHeld();
  const std::uint16_t host = files.Open(path, 0).ax;
  // Positions carry over from case to case. Seeking to 3 and reading 3 leaves 6, so the step of 2
  // lands on 8, where two of the ten bytes remain; the step of -4 from the end then lands on 6.
  for (const Case& c : cases) {
    // The offset goes in as an unsigned 32-bit value: -4 becomes 0xFFFFFFFC.
    const auto offset = static_cast<std::uint32_t>(c.offset);
    const DosResult a = files.Seek(held, c.method, offset);
    const DosResult b = files.Seek(host, c.method, offset);
    SCOPED_TRACE(testing::Message() << "method " << int{c.method} << ", offset " << c.offset);
    EXPECT_EQ(a.carry, b.carry);
    if (a.carry) continue;
    EXPECT_EQ(a.ax, b.ax);
    EXPECT_EQ(a.bx, b.bx);
    EXPECT_EQ(Read(held, 3), Read(host, 3));
  }
  // Methods 0 to 2 are the start, the current position and the end; 3 names no origin and must
  // fail.
  EXPECT_TRUE(files.Seek(held, 3, 0).carry);
}

TEST_F(HeldFiles, ComeBeforeHostFilesOutliveRestartsAndTakeNewBytes) {
  const std::string dir = testing_support::MakeTempDir("held");
  // The file on disk begins with other bytes, so reading M and a dot shows that the held one was
  // opened.
  std::ofstream(dir + "/song.mod") << "host";
  files.Hold(dir + "/song.mod", BYTES);
  EXPECT_EQ(Read(OpenHeld(dir + "/song.mod"), 2), std::vector<std::uint8_t>({'M', '.'}));
  files.CloseAll();
  EXPECT_EQ(files.openCount(), 0);
  // Differs from the name in SetUp only in letter case, so it replaces those bytes; a read of five
  // then gives just the two new ones.
  files.Hold("song.mod", std::vector<std::uint8_t>{9, 8});
  EXPECT_EQ(Read(OpenHeld(), 5), std::vector<std::uint8_t>({9, 8}));
  // Relies on no file of this name in the working directory.
  EXPECT_TRUE(files.Open("other.mod", 0).carry);
}

TEST_F(HeldFiles, ReadIntoMachineMemory) {
  const std::uint16_t h = OpenHeld();
  // The target is segment 0x2000, offset 0x10, the same pair the loop reads back from.
  const DosResult r = files.ReadToMemory(h, 0x2000, 0x10, 6);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.ax, 6);
  for (std::uint16_t i = 0; i < 6; ++i) EXPECT_EQ(memory.Read8(0x2000, 0x10 + i), BYTES[i]);
}

}  // namespace
