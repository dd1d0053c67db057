#pragma once
// A node process for the load tests: the door runtime and the game as a fresh process has
// them, on a local console and a virtual clock (so the reset's pause costs nothing), over a
// program directory that other processes share; and reading the player file back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "door/bbs/termination.h"
#include "door/console/serial.h"
#include "door/door_info.h"
#include "game/month.h"
#include "game/player_file.h"
#include "game/program.h"
#include "game/run_state.h"
#include "game/scores.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "support/local_node.h"

namespace stress {

namespace fs = std::filesystem;

inline std::string DateOf(int month) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-15-24", month);
  return text;
}

// Virtual time, but a short wait (a back-off from a held lock, 50 ms at most) is also slept
// for real: the node leaves the processor to the one that holds the lock, as a real node does.
// The game's pauses (the month's reset) still cost nothing.
class NappingClock : public VirtualClock {
 public:
  using VirtualClock::VirtualClock;
  void SleepMs(int64_t ms) override {
    VirtualClock::SleepMs(ms);
    if (ms <= 50) usleep(static_cast<useconds_t>(ms * 1000));
  }
};

// Set up in a forked child: the runtime's state is this process's own.
class Node {
 public:
  Node(const fs::path& dir, int month) : clock_(2024, month, 15, 12, 0, 0) {
    StartLocalNode(clock_, keyboard_, dir.string(), DateOf(month));
  }
  // A new run of this caller: the record loaded, `score` added in a game, saved.
  void Play(const std::string& name, int score) {
    ResetGame();
    RunState.MaxGamesPerDay = 32000;
    DoorInfo.UserName = name;
    LoadPlayer();
    ++RunState.GamesToday;
    RunState.MonthlyScore += score;
    RunState.ScoresChanged = true;
    SavePlayer();
  }

 private:
  NappingClock clock_;
  FakeKeyboard keyboard_;
};

// Runs body in the child's own exit path; a fatal error or any end is the child's exit code.
template <typename Body>
[[noreturn]] void RunChild(Body body) {
  int code = 0;
  try {
    body();
  } catch (const DoorEnd& end) {
    code = end.Fatal ? 100 : 90 + (end.Code & 7);
  } catch (...) {
    code = 99;
  }
  _exit(code);
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string Encode(const PlayerRecord& record) {
  uint8_t bytes[kPlayerRecordSize];
  EncodePlayer(record, bytes);
  return std::string(reinterpret_cast<char*>(bytes), kPlayerRecordSize);
}

// The records of a player file; a length that is not whole records is a torn file.
inline std::vector<PlayerRecord> Decode(const std::string& bytes) {
  EXPECT_EQ(bytes.size() % kPlayerRecordSize, 0u) << "a torn record";
  std::vector<PlayerRecord> players;
  for (size_t at = 0; at + kPlayerRecordSize <= bytes.size(); at += kPlayerRecordSize) {
    DecodePlayer(reinterpret_cast<const uint8_t*>(bytes.data() + at), &players.emplace_back());
  }
  return players;
}

inline void WriteMonthStamp(const fs::path& dir, int month) {
  std::ofstream(dir / "KABLOOM.DTE", std::ios::binary) << static_cast<char>(month) << '\0';
}

inline int MonthStamp(const fs::path& dir) {
  std::string bytes = ReadFile(dir / "KABLOOM.DTE");
  return bytes.size() < 2 ? -1
                          : static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8);
}

inline fs::path MakeDir(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

}  // namespace stress
