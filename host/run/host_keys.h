// The keys a listener has while a song plays, said once: the program's own
// keys, which the host hands to the simulated keyboard, and the host's keys,
// which the program never sees. The terminal, the window, the page, --help,
// the status line, the README, the man page and the completions all read
// this table.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// What a key does in the host; `Program` keys go to the simulated keyboard.
enum class KeyAction { Program, Pause, JumpAhead, JumpBack, PreviousModule, NextModule };

// One form of the key in the status line; the line takes the longest forms
// that fit its width.
struct StatusWords {
  std::string_view full;
  std::string_view shorter;
  std::string_view shortest;
};

struct HostKey {
  std::string_view name;   // the key's name inside the host and for --keys ("esc", "right")
  std::string_view label;  // as --help and the README name it
  KeyAction action;
  // What the terminal sends for it (up to two forms; a cursor key in normal
  // and in application mode).
  std::array<std::string_view, 2> terminal;
  std::string_view window;  // the window library's name of the key ("" : typed as text)
  std::string_view page;    // the browser's KeyboardEvent.key
  std::string_view help;    // for --help and the README
  std::string_view brief;   // a few words, for the page's list of keys
  bool listOnly;            // only a list of modules has it
  // In the status line: the key's words alone and in a list of modules;
  // empty when another row's words say it too (the pair's first row does).
  StatusWords status;
  StatusWords statusInList;
};

// The rows in the order --help, the README and the status line list them.
inline constexpr HostKey HOST_KEYS[] = {
    {"esc", "Esc", KeyAction::Program, {"\x1b"}, "Escape", "Escape",
     "stop (exit status 128); in a list of modules: end the list", "stop; in a list of modules: end the list", false,
     {"Esc stop", "Esc stop", "Esc"}, {"Esc end list", "Esc end", "Esc"}},
    {"enter", "Enter", KeyAction::Program, {"\r", "\n"}, "Return", "Enter",
     "stop (exit status 0); in a list of modules: the next one", "stop; in a list of modules: the next one", false,
     {"Enter stop", "Enter stop", "Enter"}, {"Enter next", "Enter next", "Enter"}},
    {"+", "+", KeyAction::Program, {"+"}, "", "+", "next pattern of the song", "next pattern", false,
     {"+/- pattern", "+/- pat", "+-"}, {"+/- pattern", "+/- pat", "+-"}},
    {"-", "-", KeyAction::Program, {"-"}, "", "-", "previous pattern (at the first position: restart it)",
     "previous pattern", false, {}, {}},
    {"space", "Space", KeyAction::Pause, {" "}, "Space", " ",
     "pause and resume: the simulated PC stands still, the sound device pauses; keys for the program wait until "
     "play resumes, jumps take effect at once (the host's key; the program never sees it)", "pause and go on",
     false, {"Space pause", "Spc pause", "Spc"}, {"Space pause", "Spc pause", "Spc"}},
    {"left", "Left arrow", KeyAction::JumpBack, {"\x1b[D", "\x1bOD"}, "Left", "ArrowLeft",
     "jump 10 seconds back: the module starts again on a fresh machine, runs there silently at full speed with the "
     "keys typed so far, and plays on as an uninterrupted run would (the host's key)", "10 seconds back",
     false, {"\u2190/\u2192 10s", "\u2190\u219210s", "\u2190\u2192"},
     {"\u2190/\u2192 10s", "\u2190\u219210s", "\u2190\u2192"}},
    {"right", "Right arrow", KeyAction::JumpAhead, {"\x1b[C", "\x1bOC"}, "Right", "ArrowRight",
     "jump 10 seconds ahead: the machine runs there silently at full speed (the host's key)", "10 seconds ahead",
     false, {}, {}},
    {"pageup", "Page Up", KeyAction::PreviousModule, {"\x1b[5~"}, "PageUp", "PageUp",
     "in a list of modules: the previous one (the host's key)", "previous module", true, {},
     {"PgUp/PgDn module", "PgUp/Dn", "PgUp/Dn"}},
    {"pagedown", "Page Down", KeyAction::NextModule, {"\x1b[6~"}, "PageDown", "PageDown",
     "in a list of modules: the next one (the host's key)", "next module", true, {}, {}},
};

// The row of `name`, or null.
const HostKey* FindHostKey(std::string_view name);

// Splits what the terminal sent into key names: a table row's sequence
// gives its name, a lone Esc "esc", CR or LF "enter", another printable
// character itself; other sequences are dropped whole.
std::vector<std::string> KeysFromTerminal(std::string_view bytes);

// True when `bytes` end within an escape sequence (a lone Esc included):
// the rest may still be on its way.
bool EndsInsideSequence(std::string_view bytes);

// The keys part of the status line: the longest words with which `width`
// columns hold all of them ("" when not even the shortest fit).
std::string StatusKeys(bool playlist, std::size_t width);
// Columns a line of UTF-8 text takes (one per character).
std::size_t Columns(std::string_view utf8);
// The whole status line within `width` columns: `times`, `place` (where the
// song stands), `state` (PAUSED, a failed write), then the keys in the
// longest words that fit; without `place` when even the shortest words do
// not fit beside it.
std::string StatusLine(const std::string& times, const std::string& place, const std::string& state, bool playlist,
                       std::size_t width);

// The table as JSON, for the page: [{"name","label","page","action",
// "listOnly","words","brief","help"}...].
std::string HostKeysJson();

}  // namespace host
