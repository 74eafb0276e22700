// The README's tables of keys and machine options, the tables --help reads
// and the manual page tell the same: a change to one that the others lack
// fails here.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/run/options.h"
#include "tests/support/run_program.h"

namespace {

using testing_support::ReadFile;

// The cells of each row of the table under `heading` in the README.
std::vector<std::vector<std::string>> ReadmeTable(const std::string& heading) {
  const std::string readme = ReadFile(std::string(TONVALA_SOURCE_DIR) + "/README.md");
  const std::size_t at = readme.find("\n## " + heading + "\n");
  EXPECT_NE(at, std::string::npos) << heading;
  // The 5 counts the "\n## " before the heading and the newline after it, so reading starts on the
  // line below.
  std::istringstream lines(readme.substr(at + heading.size() + 5));
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(lines, line) && line.rfind("## ", 0) != 0) {
    if (line.rfind("| ", 0) != 0 || line.rfind("|---", 0) == 0) continue;
    std::vector<std::string> cells;
    // In "| Esc | ends |" the first cell runs from 2 up to the " |" at 5 and the next starts at 8;
    // after the last bar, start lies past the line's end, find gives npos and the loop stops.
    for (std::size_t start = 2, bar; (bar = line.find(" |", start)) != std::string::npos; start = bar + 3) {
      cells.push_back(line.substr(start, bar - start));
    }
    rows.push_back(cells);
  }
  EXPECT_FALSE(rows.empty()) << heading;
  rows.erase(rows.begin());  // the heading row
  return rows;
}

// The manual page as man shows it, one paragraph a line.
std::string RenderedManual(const std::string& program) {
  // A width of 2000 without hyphenation or justification keeps each phrase unbroken and singly
  // spaced, so the tests can search for it whole; col -b drops the backspace overstrikes that
  // would split words.
  const std::string command = "MANWIDTH=2000 man --nh --nj -l " + std::string(TONVALA_MAN_DIR) + "/" + program +
                              ".1 2>&1 | col -b";
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
    pclose(pipe);
  }
  return text;
}

// Whether `tag` begins an entry of the manual's lists, with its text beside
// it or on the next line.
bool Tagged(const std::string& manual, const std::string& tag) {
  // The newline and seven spaces tie the tag to the start of an indented line, so a mention inside
  // a paragraph does not count.
  const std::string start = "\n       " + tag;
  for (std::size_t at = manual.find(start); at != std::string::npos; at = manual.find(start, at + 1)) {
    // A longer name must not pass for the tag: --wav is not found in --wav=FILE. At the very end
    // of the text this reads the string's terminating null, which does not match.
    const char next = manual[at + start.size()];
    if (next == ' ' || next == '\n') return true;
  }
  return false;
}

// Turns line breaks into spaces, because the rendered page has a paragraph on one line and a
// search across a break would fail.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) c = c == '\n' ? ' ' : c;
  return line;
}

TEST(Manual, TheReadmesKeysAreTheKeysTableAndTheManualPages) {
  std::vector<std::pair<std::string, std::string>> table;
  for (const host::PlayingKey& key : host::PlayingKeys()) table.emplace_back(key.name, key.action);
  std::vector<std::pair<std::string, std::string>> readme;
  for (const auto& row : ReadmeTable("Keys")) {
    ASSERT_EQ(row.size(), 2u);
    readme.emplace_back(row[0], row[1]);
  }
  // Compared as lists, so the order of the keys and any duplicate count as well as the words.
  EXPECT_EQ(readme, table);
  for (const char* program : {"tonvala", "tonvala-s"}) {
    const std::string manual = RenderedManual(program);
    for (const auto& [name, action] : table) {
      EXPECT_TRUE(Tagged(manual, name)) << program << ": " << name;
      EXPECT_NE(manual.find(action), std::string::npos) << program << ": " << action;
    }
  }
}

TEST(Manual, TheReadmesMachineOptionsAreTheOptionTableAndTheManualPages) {
  // Sets, unlike the keys' lists: neither the order of the options nor a repeat matters.
  std::set<std::string> table;
  for (const host::MachineOption& option : host::MachineOptions()) {
    table.insert("--" + std::string(option.name) + (option.argument.empty() ? "" : "=" + std::string(option.argument)));
  }
  std::set<std::string> readme;
  for (const auto& row : ReadmeTable("Machine options")) {
    ASSERT_FALSE(row.empty());
    for (std::size_t open = row[0].find('`'); open != std::string::npos; open = row[0].find('`', open + 1)) {
      const std::size_t close = row[0].find('`', open + 1);
      ASSERT_NE(close, std::string::npos) << row[0];
      readme.insert(row[0].substr(open + 1, close - open - 1));
      // Steps past the closing backtick; otherwise the next search would take it for an opening
      // one and read the text between two flags as a flag.
      open = close;
    }
  }
  EXPECT_EQ(readme, table);
  for (const char* program : {"tonvala", "tonvala-s"}) {
    const std::string manual = RenderedManual(program);
    for (const host::MachineOption& option : host::MachineOptions()) {
      const std::string flag =
          "--" + std::string(option.name) + (option.argument.empty() ? "" : "=" + std::string(option.argument));
      EXPECT_TRUE(Tagged(manual, flag)) << program << ": " << flag;
      EXPECT_NE(manual.find(OneLine(option.help)), std::string::npos) << program << ": " << option.help;
    }
  }
}

}  // namespace
