// Writes the manual pages and the shell completions from the tables the
// programs' --help reads: the machine options and the keys of the host, and
// the installer's command line.
//   make_docs man PROGRAM DATADIR OUT   (PROGRAM: tonvala, tonvala-s, tonvala-install)
//   make_docs bash|zsh|fish OUT
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "app/build_config.h"
#include "host/native/library_folder_block.h"
#include "host/run/options.h"
#include "installer/usage.h"

namespace {

// Text for a roff line: backslashes and the dashes of option names escaped,
// the help table's line breaks as blanks.
std::string Roff(std::string_view text) {
  // One pass over the input appends to a separate string, so the backslashes added here are not
  // met again and escaped a second time.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && (i + 1 < text.size() && text[i + 1] == '-')) {
      // Both dashes are consumed at once, so "--x" gives "\-\-x"; the extra step over i keeps the
      // second dash from being looked at on its own.
      out += "\\-\\-";
      ++i;
    } else if (c == '-' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '(')) {
      // A single dash becomes a minus sign only at the start or after a blank or an opening
      // parenthesis: "(-x" gives "(\-x", while the dash inside "four-channel" stays a plain
      // hyphen.
      out += "\\-";
    } else {
      out += c == '\n' ? ' ' : c;
    }
  }
  // roff takes a line that begins with a dot or an apostrophe as a request. The zero-width \& in
  // front keeps such a line as text, and the first character is the only one to check because the
  // line breaks have become blanks.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

// Returns one whole roff line with its newline, as .TP needs for a tag. The option without a name
// is the bare "--". With an argument, .BI alternates bold and italic and joins its words without
// the blank, so name x and argument N print as --x=N with only the N in italics.
std::string OptionTag(const host::MachineOption& option) {
  if (option.name.empty()) return ".B \\-\\-\n";
  if (option.argument.empty()) return ".B \\-\\-" + Roff(option.name) + "\n";
  return ".BI \\-\\-" + Roff(option.name) + "= " + Roff(option.argument) + "\n";
}

// A program's name, every dash a minus sign as a command line has it.
std::string RoffName(std::string_view name) {
  std::string out;
  for (const char c : name) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

// The page's title line and NAME, for any of the programs.
std::string Heading(const std::string& program, std::string_view summary) {
  // The escape goes in before the capitals: "\-" holds no letter, so tonvala-s becomes TONVALA\-S
  // with its escape intact.
  std::string title = RoffName(program);
  for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The empty third argument of .TH is the page's date, so the page's text does not depend on the
  // day it is built.
  return ".TH " + title + " 1 \"\" \"tonvala " + PROGRAM_VERSION + "\" \"User Commands\"\n.SH NAME\n" +
         RoffName(program) + " \\- " + Roff(summary) + "\n";
}

// The fixed text is roff already, with its own escapes; only the program's name goes through Roff.
// Further prose added here has to carry its escapes itself.
std::string PlayerDescription(const std::string& program) {
  std::string text = ".SH SYNOPSIS\n.B " + Roff(program) +
                     "\n.RI [ \"MACHINE OPTIONS\" ] \" OPTIONS MODULE\" ...\n"
                     ".SH DESCRIPTION\n" +
                     Roff(program) +
                     " plays four\\-channel tracker modules (MOD files with 15 or 31 samples) as a DOS player for an "
                     "8\\-bit stereo sound card does, on a simulated PC of its own: the text screen in the terminal, "
                     "the graphic screen in a window, the sound through PulseAudio or SDL.\n"
                     "With several modules, or a directory, it plays them one after another.\n"
                     "When only files are asked for, the machine runs as fast as it can and every run gives the same "
                     "result.\n";
  if (program == "tonvala-s") {
    text += ".PP\ntonvala\\-s is the same player with smaller blocks (1536 instead of 2048 samples) and a 33125 Hz "
            "output rate instead of 42607 Hz.\n";
  }
  return text + ".SH OPTIONS\n"
                "OPTIONS is eight characters; a 1 switches a position on, anything else leaves it off:\n"
                ".TP\n.B 2\nthe four channel oscilloscopes\n"
                ".TP\n.B 3\nthe stereo output scope and the level meters\n"
                ".TP\n.B 4\nthe octave analyser\n"
                ".TP\n.B 5\nthe 640x480 graphic screen with the title picture (otherwise the text screen)\n"
                ".PP\nPositions 1 and 6 to 8 are reserved. MODULE is the file name; when it cannot be opened, .MOD is "
                "added and it is tried again.\n";
}

// The two tables --help reads.
std::string OptionsAndKeys() {
  std::string text = ".SH \"MACHINE OPTIONS\"\n";
  for (const host::MachineOption& option : host::MachineOptions()) {
    // .TP takes the next input line as the tag and what follows as the indented text, so the order
    // of tag and help matters, and each must end in a newline for the next request to start a
    // line.
    text += ".TP\n" + OptionTag(option) + Roff(option.help) + "\n";
  }
  text += ".SH KEYS\n";
  for (const host::PlayingKey& key : host::PlayingKeys()) {
    text += ".TP\n.B " + Roff(key.name) + "\n" + Roff(key.action) + "\n";
  }
  return text;
}

std::string PlayerFiles(const std::string& program, const std::string& dataDir) {
  // The other player's name is written with its escape in place and must not go through Roff,
  // which would turn the backslash into a printed one.
  const std::string other = program == "tonvala-s" ? "tonvala" : "tonvala\\-s";
  // dataDir is a path relative to the prefix, without slashes at its ends: "share" gives
  // PREFIX/share/tonvala/demo.mod and, in the example command, /usr/share/tonvala/demo.mod.
  return ".SH \"EXIT STATUS\"\n"
         "0, or 128 after Esc; 124 when the time limit ended the run or nothing was left that could end it; 1 when "
         "an output file cannot be written; 2 for a command line the program does not understand; 128 plus the "
         "signal's number after Ctrl\\-C, SIGTERM or SIGHUP.\n"
         ".SH FILES\n"
         ".TP\n.I PREFIX/" + Roff(dataDir) + "/tonvala/demo.mod\n"
         "the bundled demo module, under the installation's prefix (\\fI/usr\\fR for the Debian package): \n.B " +
         Roff(program) + " 01111000 /usr/" + Roff(dataDir) + "/tonvala/demo.mod\n"
         ".TP\n.IR tonvala\\-sdl.so \", \" tonvala\\-pulse.so \", \" tonvala\\-video.so\n"
         "the libraries of the window, the sound server's sound and the video writer, loaded only by a run that "
         "wants them: from the program's own folder, then from\n.IR " + Roff(host::INSTALLED_LIBRARY_FOLDER) + "\n"
         "beside it, then from the folder a copy made by\n.BR tonvala\\-install (1)\nwas given. A library is loaded "
         "only from a file and folder that belong to the user or to root and that nobody else may write.\n"
         ".SH \"SEE ALSO\"\n.BR tonvala\\-install (1),\n.BR " + other + " (1)\n";
}

std::string PlayerPage(const std::string& program, const std::string& dataDir) {
  return Heading(program, "play four-channel MOD modules on a simulated DOS PC") + PlayerDescription(program) +
         OptionsAndKeys() + PlayerFiles(program, dataDir);
}

std::string InstallerPage() {
  std::string page = Heading("tonvala-install", "show and change the output rate installed in tonvala") +
                     ".SH SYNOPSIS\n"
                     ".B tonvala\\-install\n" +
                     Roff(installer::INSTALLER_SYNOPSIS) +
                     "\n.SH DESCRIPTION\n"
                     "Each program carries its output rate in an install block inside the file. tonvala\\-install "
                     "shows it and writes another one, with the pitch constant that goes with it, so that songs keep "
                     "their pitch and tempo. A copy runs with the libraries of the program it was made from.\n"
                     ".SH OPTIONS\n";
  for (const installer::InstallerOption& option : installer::INSTALLER_OPTIONS) {
    page += ".TP\n";
    // The name is printed as the installer's table has it, whereas OptionTag puts the two dashes
    // in front itself.
    page += option.argument.empty() ? ".B " + Roff(option.name) + "\n"
                                    : ".BI " + Roff(option.name) + "= " + Roff(option.argument) + "\n";
    page += Roff(option.help) + "\n";
  }
  page += ".SH \"EXIT STATUS\"\n"
          "0 done; 1 a file could not be read or written, or holds no single install block; 2 a command line it "
          "does not understand, or a rate the card cannot make.\n"
          ".SH \"SEE ALSO\"\n.BR tonvala (1),\n.BR tonvala\\-s (1)\n";
  return page;
}

// The words a machine option's value completes to: file names, the card's
// ports, or nothing to offer.
enum class ValueKind { NONE, FILE, PORTS };

// The kind hangs on the exact placeholder that the help shows for the value. An option whose
// argument is reworded, say from FILE to PATH, falls to NONE and loses its file completion in all
// three shells.
ValueKind KindOf(const host::MachineOption& option) {
  if (option.argument == "FILE") return ValueKind::FILE;
  if (option.argument == "PORT") return ValueKind::PORTS;
  return ValueKind::NONE;
}

// The ports in hexadecimal with single blanks between them, a form that compgen -W, a zsh word
// list and fish's -a all split into words.
std::string Ports() {
  std::string ports;
  for (const std::uint16_t port : host::CARD_BASE_PORTS) {
    char text[16];
    // Sixteen characters are enough: a blank, "0x", at most four digits of a 16-bit port and the
    // closing NUL make eight.
    std::snprintf(text, sizeof text, "%s0x%X", ports.empty() ? "" : " ", port);
    ports += text;
  }
  return ports;
}

// Option characters a user most often wants: the text screen, the graphic
// screen alone, the graphic screen with every display.
constexpr std::string_view OPTION_WORDS = "00000000 00001000 01111000";

std::string BashCompletion() {
  // Each entry is added with its separator in front: a blank in the word lists, a bar in the two
  // case patterns. The script below cuts the first separator off with substr(1), which throws on
  // an empty string, so the option table must hold at least one switch, one FILE option and one
  // PORT option.
  std::string switches, valued, files, ports;
  for (const host::MachineOption& option : host::MachineOptions()) {
    const std::string flag = "--" + std::string(option.name);
    // The bare "--" has no name to list; the script's word list adds it by hand.
    if (option.name.empty()) continue;
    (option.argument.empty() ? switches : valued) += " " + flag + (option.argument.empty() ? "" : "=");
    if (KindOf(option) == ValueKind::FILE) files += "|" + flag;
    if (KindOf(option) == ValueKind::PORTS) ports += "|" + flag;
  }
  // With -s, _init_completion splits --name=value into prev and cur and sets split, so the case
  // picks the value's completion by option name. Otherwise first is the index of the option
  // characters, or 0 while only machine options have gone by: with "--x 01111000 a" and the cursor
  // on the third word, first is 2 and modules are offered. A word ending in "=" gets no blank
  // after it, so that the value can follow at once. The two compgen calls add names that begin
  // with "mod.", with and without a folder in front.
  return "# bash completion for tonvala and tonvala-s\n"
         "_tonvala() {\n"
         "  local cur prev words cword split\n"
         "  _init_completion -s || return\n"
         "  if $split; then\n"
         "    case $prev in\n"
         "      " + ports.substr(1) + ") COMPREPLY=($(compgen -W '" + Ports() + "' -- \"$cur\")) ;;\n"
         "      " + files.substr(1) + ") _filedir ;;\n"
         "    esac\n"
         "    return\n"
         "  fi\n"
         "  # The first word that is no machine option is the option characters, the rest are modules.\n"
         "  local i first=0\n"
         "  for ((i = 1; i < cword; i++)); do\n"
         "    if [[ ${words[i]} == -- ]]; then first=$((i + 1)); break; fi\n"
         "    if [[ ${words[i]} != --* ]]; then first=$i; break; fi\n"
         "  done\n"
         "  if ((first == 0)) && [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W '" + switches.substr(1) + valued + " --' -- \"$cur\"))\n"
         "    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace\n"
         "  elif ((first == 0)) || ((first == cword)); then\n"
         "    COMPREPLY=($(compgen -W '" + std::string(OPTION_WORDS) + "' -- \"$cur\"))\n"
         "  else\n"
         "    _filedir '@(mod|MOD|Mod)'\n"
         "    local names=($(compgen -f -X '!*/[mM][oO][dD].*' -- \"$cur\") $(compgen -f -X '![mM][oO][dD].*' -- \"$cur\"))\n"
         "    COMPREPLY+=(\"${names[@]}\")\n"
         "  fi\n"
         "}\n"
         "complete -F _tonvala tonvala tonvala-s\n";
}

// Text inside a zsh _arguments description: no brackets, colons or quotes.
std::string ZshText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += ' ';
    } else if (c == '[' || c == ']' || c == ':' || c == '\'') {
      // Brackets enclose the description, a colon separates the fields of a specification and a
      // quote would end the shell string around it. A colon becomes a semicolon to keep the
      // sentence readable, the others a blank.
      out += c == ':' ? ';' : ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// Builds a single _arguments call: every line but the last must end in a backslash, so the
// positional words come last, without one. -S stops offering options after a bare "--", which is
// why the nameless option needs no entry.
std::string ZshCompletion() {
  std::string page = "#compdef tonvala tonvala-s\n"
                     "# zsh completion for tonvala and tonvala-s\n"
                     "_arguments -S \\\n";
  for (const host::MachineOption& option : host::MachineOptions()) {
    if (option.name.empty()) continue;
    const std::string flag = "--" + std::string(option.name);
    const std::string help = "[" + ZshText(option.help) + "]";
    if (option.argument.empty()) {
      page += "  '" + flag + help + "' \\\n";
    } else {
      std::string action = ":" + ZshText(option.argument) + ":";
      if (KindOf(option) == ValueKind::FILE) action += "_files";
      if (KindOf(option) == ValueKind::PORTS) action += "(" + Ports() + ")";
      // The "=" stands before the bracketed help, where zsh reads it as part of the option's form:
      // the value may follow an equals sign in the same word. After the help come the value's
      // label and its action.
      page += "  '" + flag + "=" + help + action + "' \\\n";
    }
  }
  // The first word that is no option gets the option characters, every later one a module. (#i)
  // ignores case, and (-.) keeps regular files, links to them included.
  page += "  '1:option characters:(" + std::string(OPTION_WORDS) + ")' \\\n"
          "  '*:module:_files -g \"(#i)(*.mod|mod.*)(-.)\"'\n";
  return page;
}

// Text inside a fish single-quoted string.
std::string FishText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Inside single quotes fish treats only the quote and the backslash specially, so these two
    // alone get a backslash.
    if (c == '\'' || c == '\\') out += '\\';
    out += c == '\n' ? ' ' : c;
  }
  return out;
}

// The generated function succeeds while every finished word after the command begins with "--",
// and fails at the first other one. All completions are tied to it, so once the option characters
// are typed fish falls back to its own file completion for the modules. Its name has an underscore
// for the dash and differs between the programs, so both scripts can be loaded together.
std::string FishCompletion(const std::string& program) {
  std::string page = "# fish completion for " + program + "\n"
                     "function __" + std::string(program == "tonvala" ? "tonvala" : "tonvala_s") +
                     "_in_options\n"
                     "    for word in (commandline -opc)[2..-1]\n"
                     "        string match -q -- '--*' $word; or return 1\n"
                     "    end\n"
                     "end\n";
  const std::string test = " -n __" + std::string(program == "tonvala" ? "tonvala" : "tonvala_s") + "_in_options";
  const std::string head = "complete -c " + program;
  for (const host::MachineOption& option : host::MachineOptions()) {
    if (option.name.empty()) continue;
    std::string line = head + test + " -l " + std::string(option.name) + " -d '" + FishText(option.help) + "'";
    // -r makes the value required and -F offers files for it even though the option characters'
    // entry below turns files off with -f. -x, used for the other values, means required and
    // without files.
    if (KindOf(option) == ValueKind::FILE) line += " -r -F";
    if (KindOf(option) == ValueKind::PORTS) line += " -x -a '" + Ports() + "'";
    if (KindOf(option) == ValueKind::NONE && !option.argument.empty()) line += " -x";
    page += line + "\n";
  }
  page += head + test + " -f -a '" + std::string(OPTION_WORDS) + "' -d 'option characters'\n";
  return page;
}

// A failed open leaves the stream in its failed state, which the write and the flush keep.
// Flushing before the test matters, since an error on buffered text would otherwise show only in
// the destructor, after the result was returned.
bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace

// The first argument together with the exact argument count chooses the page. The text is built in
// full before the output file is opened, so a command line that is not understood returns 2 and
// leaves the file as it was; a failed write returns 1.
int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  std::string text, out;
  if (what == "man" && argc == 5) {
    const std::string program = argv[2];
    // Every name but tonvala-install gets a player's page. The installer's page does not use
    // DATADIR, yet the argument has to be there for the count to match.
    text = program == "tonvala-install" ? InstallerPage() : PlayerPage(program, argv[3]);
    out = argv[4];
  } else if (what == "bash" && argc == 3) {
    text = BashCompletion();
  } else if (what == "zsh" && argc == 3) {
    text = ZshCompletion();
  } else if (what == "fish" && argc == 4) {
    text = FishCompletion(argv[2]);
    out = argv[3];
  } else {
    std::cerr << "usage: make_docs man PROGRAM DATADIR OUT | bash OUT | zsh OUT | fish PROGRAM OUT\n";
    return 2;
  }
  // The bash and zsh forms leave out empty, as their output path is the second argument; man and
  // fish have set it from their last one.
  if (out.empty()) out = argv[2];
  if (!WriteText(out, text)) {
    std::cerr << "make_docs: cannot write " << out << "\n";
    return 1;
  }
  return 0;
}
