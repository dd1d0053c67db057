#pragma once
// A game on virtual time with a caller on the fake line: on the shipped screens, or as a whole
// run with the game's files in a fresh program directory and helpers to lay out and read back
// the player file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "door/door_info.h"
#include "game/player_file.h"
#include "game/program.h"
#include "game/run_state.h"
#include "support/caller_text.h"
#include "support/door_fixture.h"

// The game in colour, its screens read from the ones that ship with the door.
class ColorGameTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    ResetGame();
    Remote(Color);
    DoorInfo.TimeLeft = 1000;
    DoorInfo.ProgramDir = KABLOOM_SOURCE_DIR "/data/";
  }
  const ScreenCell& Cell(int row, int column) const {
    return TheScreen().Cells[row - 1][column - 1];
  }
  // The middle row of square (x, y): its 9 characters.
  std::string Middle(int x, int y) const { return Row(4 * y).substr(10 * x + 9, 9); }
};

class GameTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    char pattern[] = "/tmp/kbgXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::path data = std::filesystem::path(KABLOOM_SOURCE_DIR) / "data";
    if (std::filesystem::is_directory(data)) {
      for (const auto& entry : std::filesystem::directory_iterator(data)) {
        std::filesystem::copy_file(entry.path(), dir_ / entry.path().filename());
      }
    }
    // Runs that need the opening screen write their own.
    std::filesystem::remove(dir_ / "KABLOPEN.ANS");
    FreshRun();
  }
  // The runtime and the game as a new process finds them, after this caller's drop file.
  void FreshRun() {
    ResetScreen();
    ResetDoorRuntime();
    ResetGame();
    line.TakeOutput();
    Remote(Color);
    DoorInfo.ReadExitInfo = false;  // as the game's start-up leaves them
    DoorInfo.ShowInfoWindow = false;
    DoorInfo.ProgramDir = dir_.string() + "/";
    DoorInfo.UserName = "John Smith";
    DoorInfo.FirstName = "John";
    DoorInfo.LastName = "Smith";
    DoorInfo.BbsName = "KABLOOM TEST BBS";
    DoorInfo.TimeLeft = 60;
    ASSERT_EQ(DoorInfo.StartDate, "02-28-93");
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    DoorTest::TearDown();
  }

  std::string FilePath(const std::string& name) const { return (dir_ / name).string(); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
  std::string ReadBytes(const std::string& name) const {
    std::ifstream in(FilePath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteBytes(const std::string& name, const std::string& bytes) const {
    std::ofstream(FilePath(name), std::ios::binary) << bytes;
  }

  static std::string Encode(const PlayerRecord& record) {
    uint8_t bytes[kPlayerRecordSize];
    EncodePlayer(record, bytes);
    return std::string(reinterpret_cast<char*>(bytes), kPlayerRecordSize);
  }
  static PlayerRecord Player(const std::string& name, int32_t score,
                             const std::string& date = "02-28-93", int16_t games = 0) {
    PlayerRecord record;
    record.Name = name;
    record.Score = score;
    record.LastPlayed = date;
    record.GamesPlayed = games;
    return record;
  }
  void WritePlayers(const std::vector<PlayerRecord>& players) const {
    std::string bytes;
    for (const PlayerRecord& record : players) bytes += Encode(record);
    WriteBytes("KABLOOM.DAT", bytes);
  }
  std::vector<PlayerRecord> ReadPlayers() const {
    std::string bytes = ReadBytes("KABLOOM.DAT");
    std::vector<PlayerRecord> players;
    for (size_t at = 0; at + kPlayerRecordSize <= bytes.size(); at += kPlayerRecordSize) {
      DecodePlayer(reinterpret_cast<const uint8_t*>(bytes.data() + at), &players.emplace_back());
    }
    return players;
  }
  static std::vector<std::string> Names(const std::vector<PlayerRecord>& players) {
    std::vector<std::string> names;
    for (const PlayerRecord& record : players) names.push_back(record.Name);
    return names;
  }

  // The whole program after the drop file has been read, with these command-line options.
  int RunProgram(std::vector<std::string> options = {}) {
    options.insert(options.begin(), "kabloom");
    std::vector<char*> argv;
    for (std::string& option : options) argv.push_back(option.data());
    return Run([&] {
      StartProgram(static_cast<int>(argv.size()), argv.data());
      RunKabloom();
    });
  }

  // What the caller's terminal shows as text: the line's bytes without escape sequences.
  std::string CallerText() const { return WithoutEscapes(line.Output()); }
  static bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }
  bool ScreenShows(const std::string& text) const {
    for (int row = 1; row <= kScreenRows; ++row) {
      if (Row(row).find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::filesystem::path dir_;
};
