// What the eight option characters of the command tail switch on, as the
// host tells a listener (--help, the README, the page's check boxes). The
// player reads the characters itself; this is the one list the host keeps.
#pragma once
#include <string>
#include <string_view>

namespace host {

struct OptionCharacter {
  std::string_view positions;  // "2", or "1, 6-8" for the reserved ones
  std::string_view effect;     // for --help and the README
  std::string_view box;        // the page's check box; "" for reserved positions
  int position;                // the single position a box sets; 0 for reserved ones
};

inline constexpr OptionCharacter OPTION_CHARACTERS[] = {
    {"2", "the four channel oscilloscopes", "channel oscilloscopes", 2},
    {"3", "the stereo output scope and the level meters", "output scope and level meters", 3},
    {"4", "the octave analyser", "octave analyser", 4},
    {"5", "the 640x480 graphic screen with the title picture (otherwise the text screen)", "graphic screen", 5},
    {"1, 6-8", "reserved", "", 0},
};

// The table as JSON, for the page: [{"position","effect","box"}...] of the
// positions that have a box.
std::string OptionCharactersJson();

}  // namespace host
