/*
 * Turns the key table into what the host needs: key names from raw terminal bytes, the keys part
 * of the status line, and JSON. Input is matched against the table's sequences first, then skipped
 * as an unknown sequence or read as a single character. The status line tries wordings in a fixed
 * order of preference and takes the first that fits, measured in columns rather than bytes.
 * Nothing here keeps state between calls, so bytes of an unfinished sequence have to be held back
 * by the caller, with EndsInsideSequence as the test.
 */
#include "host/run/host_keys.h"

namespace host {

namespace {
constexpr char ESC = '\x1b';

// The table row whose terminal sequence starts `bytes`, and its length.
std::pair<const HostKey*, std::size_t> SequenceAt(std::string_view bytes) {
  for (const HostKey& key : HOST_KEYS) {
    for (std::string_view sequence : key.terminal) {
      // One-byte entries are left to KeysFromTerminal: the lone Esc of the first row would
      // otherwise match the start of every arrow key. The size test also skips unused slots, whose
      // empty text would match anything.
      if (sequence.size() > 1 && bytes.starts_with(sequence)) return {&key, sequence.size()};
    }
  }
  return {nullptr, 0};
}

// The length of the escape sequence that starts `bytes` (ESC, then [ or O,
// then parameters up to a final byte), or 1 for a lone Esc.
std::size_t UnknownSequenceLength(std::string_view bytes) {
  if (bytes.size() < 2 || (bytes[1] != '[' && bytes[1] != 'O')) return 1;
  std::size_t i = 2;
  while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
  // For ESC [ 9 ~ the final byte is at index 3, so the length is 4. A sequence without a final
  // byte takes all the bytes there are.
  return i < bytes.size() ? i + 1 : bytes.size();
}

// The status words of one row for the list or a single module.
std::string_view Words(const HostKey& key, bool playlist, int level) {
  const StatusWords& words = playlist ? key.statusInList : key.status;
  return level == 0 ? words.full : level == 1 ? words.shorter : words.shortest;
}

std::string KeysAtLevel(bool playlist, int level) {
  const std::string_view gap = level == 2 ? " " : "  ";
  std::string text;
  for (const HostKey& key : HOST_KEYS) {
    const std::string_view words = Words(key, playlist, level);
    // Empty words mean that another row speaks for this key, as "+/- pattern" does for "-".
    if (words.empty() || (key.listOnly && !playlist)) continue;
    if (!text.empty()) text += gap;
    text += words;
  }
  return text;
}

// Runs of blanks within the text as one blank.
std::string Squeezed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  }
  return out;
}

const char* ActionName(KeyAction action) {
  switch (action) {
    case KeyAction::Program:
      return "program";
    case KeyAction::Pause:
      return "pause";
    case KeyAction::JumpAhead:
      return "ahead";
    case KeyAction::JumpBack:
      return "back";
    case KeyAction::PreviousModule:
      return "previous";
    case KeyAction::NextModule:
      return "next";
  }
  return "";
}

// Escapes quotes and backslashes alone, so the text must hold no control characters. HostKeysJson
// leaves out the terminal sequences, which do.
void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}
}  // namespace

const HostKey* FindHostKey(std::string_view name) {
  for (const HostKey& key : HOST_KEYS) {
    if (key.name == name) return &key;
  }
  return nullptr;
}

std::vector<std::string> KeysFromTerminal(std::string_view bytes) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::string_view rest = bytes.substr(i);
    if (const auto [key, length] = SequenceAt(rest); key) {
      keys.emplace_back(key->name);
      i += length;
      continue;
    }
    const char c = rest[0];
    if (c == ESC) {
      const std::size_t length = UnknownSequenceLength(rest);
      // Only the Esc is consumed here, so ESC followed by x gives "esc" and then "x".
      if (length == 1) keys.emplace_back("esc");
      i += length;
      continue;
    }
    if (c == '\r' || c == '\n') {
      keys.emplace_back("enter");
    } else if (c == ' ') {
      keys.emplace_back("space");
    } else if (c > 0x20 && c < 0x7F) {
      // Other control characters and the bytes of non-ASCII characters fail this test whether char
      // is signed or not, and are dropped.
      keys.emplace_back(1, c);
    }
    ++i;
  }
  return keys;
}

bool EndsInsideSequence(std::string_view bytes) {
  const std::size_t esc = bytes.rfind(ESC);
  if (esc == std::string_view::npos) return false;
  const std::string_view tail = bytes.substr(esc);
  if (tail.size() == 1) return true;
  if (tail[1] != '[' && tail[1] != 'O') return false;
  for (std::size_t i = 2; i < tail.size(); ++i) {
    // A final byte completes the sequence; whatever follows it is ordinary typing.
    if (tail[i] >= 0x40 && tail[i] <= 0x7E) return false;
  }
  return true;
}

std::size_t Columns(std::string_view utf8) {
  std::size_t n = 0;
  // Continuation bytes (10xxxxxx) are not counted: "←/→ 10s" is 11 bytes but 7 columns.
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string StatusKeys(bool playlist, std::size_t width) {
  for (int level = 0; level < 3; ++level) {
    std::string text = KeysAtLevel(playlist, level);
    if (Columns(text) <= width) return text;
  }
  return {};
}

std::string StatusLine(const std::string& times, const std::string& place, const std::string& state, bool playlist,
                       std::size_t width) {
  // Words before the place, the place before the shortest words.
  struct Try {
    std::string head;
    int level;
  };
  const std::string head = times + state;
  // The order decides, not the length: the place is given up before the words shrink to their
  // shortest, but comes back with those if even the shorter words were too wide without it.
  const Try tries[] = {{times + place + state, 0}, {times + place + state, 1}, {head, 0},           {head, 1},
                       {times + place + state, 2}, {head, 2},                  {Squeezed(head), 2}};
  for (const Try& t : tries) {
    // The squeezed head gets a one-column gap too, as it is the last attempt to fit.
    const std::string_view gap = t.head == Squeezed(head) && t.head != head ? " " : "  ";
    const std::string keys = KeysAtLevel(playlist, t.level);
    if (Columns(t.head) + gap.size() + Columns(keys) <= width) return t.head + std::string(gap) + keys;
  }
  // When no attempt fits, the keys are left out and the head is returned uncut, even if it is
  // wider than the line.
  return head;
}

std::string HostKeysJson() {
  std::string out = "[";
  for (const HostKey& key : HOST_KEYS) {
    if (out.size() > 1) out += ",";
    out += "{\"name\":";
    AppendJsonString(out, key.name);
    out += ",\"label\":";
    AppendJsonString(out, key.label);
    out += ",\"page\":";
    AppendJsonString(out, key.page);
    out += ",\"action\":";
    AppendJsonString(out, ActionName(key.action));
    out += ",\"listOnly\":";
    out += key.listOnly ? "true" : "false";
    out += ",\"words\":";
    AppendJsonString(out, key.status.full);
    out += ",\"brief\":";
    AppendJsonString(out, key.brief);
    out += ",\"help\":";
    AppendJsonString(out, key.help);
    out += "}";
  }
  return out + "]";
}

}  // namespace host
