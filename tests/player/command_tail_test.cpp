// The command tail as DOS leaves it in the PSP, parsed into options and name;
// the DESQview check; tables that follow a patched configuration block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/image_layout.h"
#include "app/install_block.h"
#include "app/program.h"
#include "mixer/tables.h"
#include "platform/machine.h"
#include "tests/player/program_image.h"

namespace {

void LoadWithTail(platform::Machine& m, const std::string& tail) { program_image::Load(m, tail); }

TEST(CommandTail, OptionsAndNameArePositional) {
  platform::Machine m;
  // The tail is a space, eight option characters, a space and the name: 1 + 8 + 1 + 4 = 14. The
  // carriage return after it is not counted in the length byte. Characters 2 and 5 are '1', which
  // turns on the channel scopes and the graphic screen.
  LoadWithTail(m, " 01001000 SONG");
  EXPECT_EQ(m.memory.Read8(Program.PspSegment, 0x80), 14);
  EXPECT_EQ(m.memory.Read8(Program.PspSegment, 0x81 + 14), 0x0D);
  ParseCommandTail();
  EXPECT_STREQ(Program.ModuleFileName, "SONG");
  EXPECT_TRUE(ChannelScopesOption());
  EXPECT_TRUE(GraphicScreenOption());
  EXPECT_FALSE(OutputScopeOption());
  EXPECT_FALSE(AnalyserOption());
  EXPECT_FALSE(OptionOn(1));
}

TEST(CommandTail, ShortTailsGiveAnEmptyNameAndOptionsOff) {
  struct Case {
    std::string tail;
    int optionsOn;
  };
  // The last tail has nine '1's. The ninth stands where the separator belongs, so it is neither an
  // option nor the start of a name.
  const Case cases[] = {{"", 0}, {" 1", 1}, {" 11111", 5}, {" 111111111", 8}};
  for (const Case& c : cases) {
    platform::Machine m;
    LoadWithTail(m, c.tail);
    // Filled with 'x' so that an empty name must have been written by ParseCommandTail.
    std::memset(Program.ModuleFileName, 'x', sizeof Program.ModuleFileName);
    ParseCommandTail();
    EXPECT_STREQ(Program.ModuleFileName, "") << '"' << c.tail << '"';
    int on = 0;
    for (int p = 1; p <= OPTION_COUNT; ++p) on += OptionOn(p);
    EXPECT_EQ(on, c.optionsOn) << '"' << c.tail << '"';
  }
}

TEST(CommandTail, AnyOtherCharacterLeavesAnOptionOff) {
  platform::Machine m;
  // Blanks count as positions too: the options are '2', 'a', '1', 'Y', '1', ' ', '-' and '+'. Only
  // '1' turns an option on, here the third and the fifth.
  LoadWithTail(m, " 2a1Y1 -+ song.mod");
  ParseCommandTail();
  EXPECT_FALSE(ChannelScopesOption());  // 'a'
  EXPECT_TRUE(OutputScopeOption());
  EXPECT_FALSE(AnalyserOption());
  EXPECT_TRUE(GraphicScreenOption());
  EXPECT_STREQ(Program.ModuleFileName, "song.mod");
}

TEST(Desqview, InstallationCheckAnsweredBothWays) {
  for (bool present : {false, true}) {
    platform::MachineConfig config;
    config.desqview = present;
    platform::Machine m(config);
    DetectDesqview();
    EXPECT_EQ(Program.DesqviewPresent, present ? FLAG_SET : FLAG_CLEAR);
  }
}

TEST(InstallBlock, TablesFollowAPatchedRateAndStepConstant) {
  platform::Machine m;
  std::uint8_t saved[INSTALL_BLOCK_SIZE];
  // The block is global, so its bytes are saved here and put back at the end. The tables are then
  // built again, or later tests would mix with the 22050 Hz values.
  for (int i = 0; i < INSTALL_BLOCK_SIZE; ++i) saved[i] = InstallBlock[i];
  // 22050 Hz: the step constant is 256 x round(3579545 x 256 / 22050).
  const std::uint32_t constant = 256u * 41558u;
  const std::uint16_t rate = 22050;
  InstallBlock[10] = rate & 0xFF;
  InstallBlock[11] = rate >> 8;
  // The high word comes first, each word with its low byte first: 10638848 = 0x00A25600 is stored
  // as A2 00 00 56.
  InstallBlock[12] = static_cast<std::uint8_t>(constant >> 16);
  InstallBlock[13] = static_cast<std::uint8_t>(constant >> 24);
  InstallBlock[14] = static_cast<std::uint8_t>(constant);
  InstallBlock[15] = static_cast<std::uint8_t>(constant >> 8);
  BuildMixTables();
  EXPECT_EQ(TickTable[6], 528);           // 22050 x 6 / 250 = 529.2, made even
  EXPECT_EQ(StepTable[428], 24857);       // 10638848 / 428
  // A step is the constant divided by the period and must fit 16 bits. 10638848 / 162 = 65671 is
  // too large, while 10638848 / 163 = 65269 fits.
  EXPECT_EQ(StepTable[162], 0);           // not above the high word 162: a step of a byte or more
  EXPECT_EQ(StepTable[163], 65269);
  EXPECT_EQ(StepTable[164], 64871);
  for (int i = 0; i < INSTALL_BLOCK_SIZE; ++i) InstallBlock[i] = saved[i];
  BuildMixTables();
}

}  // namespace
