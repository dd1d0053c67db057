// A player file of 100,000 callers: the game's load, save and sort against a plain
// sequential read and a copy of the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "door/console/serial.h"
#include "door/door_info.h"
#include "game/player_file.h"
#include "game/program.h"
#include "game/run_state.h"
#include "game/scores.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "tests/support/local_node.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 100000;

struct PlayerFile {
  PlayerFile() {
    char pattern[] = "/tmp/kbbXXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    dir = pattern;
    std::string bytes;
    bytes.reserve(size_t{kRecords} * kPlayerRecordSize);
    uint8_t record[kPlayerRecordSize];
    for (int n = 0; n < kRecords; ++n) {
      PlayerRecord r;
      r.Name = "CALLER " + std::to_string(n);
      r.LastPlayed = "02-28-93";
      r.Score = static_cast<int32_t>((n * 7919) % 100000);
      EncodePlayer(r, record);
      bytes.append(reinterpret_cast<char*>(record), kPlayerRecordSize);
    }
    original = bytes;
    Restore();
    StartLocalNode(clock, keyboard, dir.string(), "02-28-93");
    DoorInfo.UserName = "CALLER " + std::to_string(kRecords - 1);  // the last record
  }
  ~PlayerFile() { fs::remove_all(dir); }
  void Restore() const { std::ofstream(Path(), std::ios::binary) << original; }
  std::string Path() const { return (dir / "KABLOOM.DAT").string(); }

  fs::path dir;
  std::string original;
  VirtualClock clock{1993, 2, 28, 12, 0, 0};
  FakeKeyboard keyboard;
};

PlayerFile& File() {
  static PlayerFile file;
  return file;
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations()) * kRecords * kPlayerRecordSize);
}

// The reference: the file read front to back in large blocks.
void BM_PlayerFileRawRead(benchmark::State& state) {
  std::string path = File().Path();
  static char buffer[1 << 16];
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY);
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
  }
  SetBytes(state);
}
BENCHMARK(BM_PlayerFileRawRead)->Unit(benchmark::kMillisecond);

// The reference for writing: a copy of the file, synced as the sort syncs.
void BM_PlayerFileCopy(benchmark::State& state) {
  std::string from = File().Path(), to = (File().dir / "COPY.DAT").string();
  for (auto _ : state) {
    int in = open(from.c_str(), O_RDONLY);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    static char buffer[1 << 16];
    ssize_t n;
    while ((n = read(in, buffer, sizeof buffer)) > 0) {
      if (write(out, buffer, static_cast<size_t>(n)) != n) std::abort();
    }
    fsync(out);
    close(in);
    close(out);
  }
  SetBytes(state);
}
BENCHMARK(BM_PlayerFileCopy)->Unit(benchmark::kMillisecond);

// The caller is the last of 100,000: the load reads the whole file.
void BM_LoadPlayer(benchmark::State& state) {
  File();
  for (auto _ : state) {
    ResetGame();
    LoadPlayer();
  }
  SetBytes(state);
}
BENCHMARK(BM_LoadPlayer)->Unit(benchmark::kMillisecond);

void BM_SavePlayer(benchmark::State& state) {
  File();
  ResetGame();
  LoadPlayer();
  for (auto _ : state) {
    ++RunState.MonthlyScore;
    SavePlayer();
  }
  SetBytes(state);
}
BENCHMARK(BM_SavePlayer)->Unit(benchmark::kMillisecond);

void BM_SortPlayers(benchmark::State& state) {
  PlayerFile& file = File();
  for (auto _ : state) {
    state.PauseTiming();
    file.Restore();
    state.ResumeTiming();
    SortPlayers();
  }
  SetBytes(state);
}
BENCHMARK(BM_SortPlayers)->Unit(benchmark::kMillisecond);

}  // namespace
