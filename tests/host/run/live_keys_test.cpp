// The host's keys as one table: what the terminal sends becomes their
// names, the status line holds all of them in 80 columns, and keys typed
// into a live run, replayed on a fresh machine at their moments, give the
// same song byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/face/player.h"
#include "host/run/host_keys.h"
#include "host/run/key_replay.h"
#include "host/run/play_window.h"
#include "host/run/program_run.h"
#include "host/run/session.h"
#include "platform/pc_setup.h"

namespace {

TEST(HostKeys, WhatTheTerminalSendsBecomesTheKeysNames) {
  struct Case {
    std::string bytes;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"\x1b", {"esc"}},
      {"\r\n", {"enter", "enter"}},
      {" +-", {"space", "+", "-"}},
      {"\x1b[C\x1bOC\x1b[D\x1bOD", {"right", "right", "left", "left"}},
      {"\x1b[5~\x1b[6~", {"pageup", "pagedown"}},
      {"\x1b[A\x1b[15~x", {"x"}},  // other sequences go whole
      {"a\x1b", {"a", "esc"}},
      {"\x7f\x01", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(host::KeysFromTerminal(c.bytes), c.keys) << testing::PrintToString(c.bytes);
  // Where a read may have stopped inside a key's sequence.
  for (const char* inside : {"\x1b", "a\x1b", "\x1b[", "\x1bO", "\x1b[5", "+\x1b[1;"}) {
    EXPECT_TRUE(host::EndsInsideSequence(inside)) << testing::PrintToString(inside);
  }
  for (const char* whole : {"", "a", "\x1b[D", "\x1bOC", "\x1b[6~", "\x1b[Dx", "\x1bx"}) {
    EXPECT_FALSE(host::EndsInsideSequence(whole)) << testing::PrintToString(whole);
  }
  // Every sequence in the table comes back as its own key.
  for (const host::HostKey& key : host::HOST_KEYS) {
    for (std::string_view sequence : key.terminal) {
      if (sequence.empty() || sequence == "\n") continue;
      EXPECT_EQ(host::KeysFromTerminal(sequence), std::vector<std::string>{std::string(key.name)}) << key.name;
    }
  }
}

// The widest head a status line can have, with and without a list.
TEST(HostKeys, TheStatusLineFitsEightyColumnsWithWholeWordsAndEsc) {
  const std::string times[] = {" 0:01.2 / 0:11.3", " 59:59.9 / 59:59.9 pass 99/99"};
  const std::string states[] = {"", "  PAUSED", "  seed 16777215  PAUSED", "  WRITE FAILED  PAUSED"};
  for (const bool playlist : {false, true}) {
    for (const std::string& time : times) {
      for (const std::string& state : states) {
        const std::string line = host::StatusLine(time, "  pos 7f row 3f", state, playlist, 80);
        EXPECT_LE(host::Columns(line), 80u) << line;
        EXPECT_NE(line.find("Esc"), std::string::npos) << line;
        // Each key's words are there whole, in one of their forms.
        for (const host::HostKey& key : host::HOST_KEYS) {
          const host::StatusWords& words = playlist ? key.statusInList : key.status;
          if (words.full.empty() || (key.listOnly && !playlist)) continue;
          const bool whole = line.find(words.full) != std::string::npos ||
                             line.find(words.shorter) != std::string::npos ||
                             line.find(words.shortest) != std::string::npos;
          EXPECT_TRUE(whole) << key.name << ": " << line;
        }
      }
    }
  }
  // A wide terminal gets the long words.
  const std::string wide = host::StatusLine(" 0:01.2 / 0:11.3", "  pos 00 row 00", "", false, 200);
  EXPECT_NE(wide.find("Space pause"), std::string::npos) << wide;
  EXPECT_NE(wide.find("Esc stop"), std::string::npos) << wide;
}

// A live run as the console makes one: the machine idles in uneven steps,
// and a key is typed when the machine starts to idle, which then takes it
// before its time moves on. The keys typed are logged with their moments.
class LivePacing : public host::Pacing {
 public:
  LivePacing(platform::KeyboardController* keyboard, std::vector<std::pair<double, std::string>> keys,
             std::vector<host::TypedKey>& typed)
      : typed_(typed), keyboard_(keyboard), keys_(std::move(keys)) {}
  platform::Tick Idle(platform::Tick now, platform::Tick target) override {
    if (next_ < keys_.size() && platform::TicksToSeconds(now) >= keys_[next_].first) {
      keyboard_->TypeKey(keys_[next_].second);
      typed_.push_back({now, keys_[next_].second, static_cast<unsigned>(next_)});
      ++next_;
      return now;
    }
    if (target == platform::NEVER) throw platform::Terminated{124};
    const platform::Tick step = std::uniform_int_distribution<platform::Tick>(1, platform::PIT_HZ / 200)(random_);
    return std::min(target, now + step);
  }

 private:
  std::vector<host::TypedKey>& typed_;
  platform::KeyboardController* keyboard_;
  std::vector<std::pair<double, std::string>> keys_;
  std::size_t next_ = 0;
  std::mt19937 random_{7};
};

// A fresh machine given the log: free-running, stopping at each key's moment.
class ReplayPacing : public host::Pacing {
 public:
  ReplayPacing(platform::KeyboardController* keyboard, host::KeyReplay replay)
      : keyboard_(keyboard), replay_(std::move(replay)) {}
  platform::Tick Idle(platform::Tick now, platform::Tick target) override {
    if (replay_.TypeDue(now, keyboard_)) return now;
    if (target == platform::NEVER) throw platform::Terminated{124};
    return replay_.Limit(target);
  }

 private:
  platform::KeyboardController* keyboard_;
  host::KeyReplay replay_;
};

class Collector : public host::RunOutput {
 public:
  void AudioPlayed(std::span<const std::uint8_t> bytes, int, double) override {
    played.append(bytes.begin(), bytes.end());
  }
  std::string played;
};

// The demo for `seconds` of virtual time; the outputs hear it from `from`.
template <typename MakePacing>
std::string Play(double seconds, std::uint64_t from, MakePacing makePacing) {
  platform::PcConfig pc;
  platform::Machine machine(pc.machine);
  const platform::PcDevices devices = platform::InstallPcDevices(machine, pc);
  host::Session session(machine);
  host::PlayWindow window;
  window.StartAtFrame(from);
  session.SetPlayWindow(window);
  Collector collector;
  session.Attach(collector);
  auto pacing = makePacing(devices.keyboard);
  session.SetPacing(pacing);
  session.EndAt(platform::SecondsToTicks(seconds));
  std::string problem;
  EXPECT_TRUE(host::LoadProgram(machine, {"00000000", std::string(TONVALA_SOURCE_DIR) + "/assets/demo.mod"}, problem));
  EXPECT_EQ(session.Run([] { host::player::Entry(); }), 124);
  return collector.played;
}

TEST(KeyReplay, KeysReplayedOnAFreshMachineGiveTheSameSongByteForByte) {
  std::vector<host::TypedKey> typed;
  const std::string live = Play(9, 0, [&typed](platform::KeyboardController* keyboard) {
    return LivePacing(keyboard, {{2.05, "+"}, {3.3, "+"}, {5.71, "-"}}, typed);
  });
  ASSERT_EQ(typed.size(), 3u);
  // Heard from 4 s on (as after a jump back from 14 s), with the keys of the run.
  constexpr std::uint64_t FROM_FRAME = 4 * 42000;
  const std::string replayed = Play(9, FROM_FRAME, [&typed](platform::KeyboardController* keyboard) {
    return ReplayPacing(keyboard, host::KeyReplay(typed));
  });
  ASSERT_GT(live.size(), 2 * FROM_FRAME);
  EXPECT_EQ(replayed.size(), live.size() - 2 * FROM_FRAME);
  EXPECT_TRUE(replayed == live.substr(2 * FROM_FRAME)) << "the replayed run differs";
  // Without the keys the song goes otherwise: the keys made the course.
  const std::string plain = Play(9, FROM_FRAME, [](platform::KeyboardController* keyboard) {
    return ReplayPacing(keyboard, host::KeyReplay());
  });
  EXPECT_FALSE(plain == replayed);
}

}  // namespace
