// The player file: any 66 bytes decode to a record that encodes and decodes to itself, and
// loading, saving and sorting any KABLOOM.DAT keep the caller's record right and every
// other record whole.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "game/player_file.h"
#include "game/run_state.h"
#include "game/scores.h"

namespace {

using RawRecord = std::array<uint8_t, kPlayerRecordSize>;

bool SameRecord(const PlayerRecord& a, const PlayerRecord& b) {
  return a.Name == b.Name && a.LastPlayed == b.LastPlayed && a.Score == b.Score &&
         a.GamesPlayed == b.GamesPlayed && std::memcmp(a.Reserved1, b.Reserved1, 4) == 0 &&
         a.Reserved2 == b.Reserved2;
}

void CheckRoundTrip(const uint8_t* bytes) {
  PlayerRecord first, second;
  DecodePlayer(bytes, &first);
  RawRecord encoded, again;
  EncodePlayer(first, encoded.data());
  DecodePlayer(encoded.data(), &second);
  FUZZ_CHECK(SameRecord(first, second));
  EncodePlayer(second, again.data());
  FUZZ_CHECK(encoded == again);
  FUZZ_CHECK(first.Name.size() <= 35 && first.LastPlayed.size() <= 18);
  // The numbers and reserved bytes are kept as they were.
  FUZZ_CHECK(std::memcmp(encoded.data() + 55, bytes + 55, kPlayerRecordSize - 55) == 0);
}

std::vector<RawRecord> WholeRecords(const std::string& bytes) {
  std::vector<RawRecord> records(bytes.size() / kPlayerRecordSize);
  for (size_t n = 0; n < records.size(); ++n)
    std::memcpy(records[n].data(), bytes.data() + n * kPlayerRecordSize, kPlayerRecordSize);
  return records;
}

PlayerRecord Decoded(const RawRecord& raw) {
  PlayerRecord record;
  DecodePlayer(raw.data(), &record);
  return record;
}

// The first record with the caller's name, as the game finds it.
const PlayerRecord* FindCaller(const std::vector<PlayerRecord>& players) {
  for (const PlayerRecord& record : players)
    if (record.Name == DoorInfo.UserName) return &record;
  return nullptr;
}

void CheckSorted(const std::vector<RawRecord>& before, const std::vector<RawRecord>& after) {
  std::vector<RawRecord> expected = before;
  std::stable_sort(expected.begin(), expected.end(), [](const RawRecord& a, const RawRecord& b) {
    return Decoded(a).Score > Decoded(b).Score;
  });
  FUZZ_CHECK(after == expected);
}

}  // namespace

// The input is KABLOOM.DAT. Its last byte picks the caller: with the high bit set a new one,
// otherwise the name of one of the file's records. Byte 1 is what this run adds to the score.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + kPlayerRecordSize <= size; at += kPlayerRecordSize)
    CheckRoundTrip(data + at);

  FuzzDoor door;
  EmptyScratchDir();
  std::string file(reinterpret_cast<const char*>(data), size);
  WriteScratchFile("KABLOOM.DAT", file);
  DoorInfo.ProgramDir = ScratchDir().string() + "/";
  DoorInfo.LocalMode = false;
  DoorInfo.Graphics = Color;
  std::vector<RawRecord> records = WholeRecords(file);
  uint8_t pick = size > 0 ? data[size - 1] : 0x80;
  DoorInfo.UserName = "NEW CALLER";
  if (!(pick & 0x80) && !records.empty())
    DoorInfo.UserName = Decoded(records[pick % records.size()]).Name;
  RunState.MaxGamesPerDay = 3;
  door.line.Type("\r");

  if (EndsDoor(LoadPlayer)) return 0;
  FUZZ_CHECK(RunState.PlayerLoaded && RunState.GamesToday < RunState.MaxGamesPerDay);
  int64_t added = static_cast<int8_t>(size > 1 ? data[1] : 0) * 25;
  RunState.MonthlyScore = static_cast<int32_t>(
      std::clamp<int64_t>(RunState.MonthlyScore + added, INT32_MIN, INT32_MAX));
  ++RunState.GamesToday;
  int32_t score = RunState.MonthlyScore;
  int16_t games = std::max<int16_t>(RunState.GamesToday, 0);  // a count below 0 saves as 0
  if (EndsDoor(SavePlayer)) return 0;

  std::vector<RawRecord> saved = WholeRecords(ReadScratchFile("KABLOOM.DAT"));
  std::vector<PlayerRecord> players;
  for (const RawRecord& raw : saved) players.push_back(Decoded(raw));
  const PlayerRecord* caller = FindCaller(players);
  FUZZ_CHECK(caller != nullptr);
  FUZZ_CHECK(caller->LastPlayed == DoorInfo.StartDate && caller->GamesPlayed == games);
  FUZZ_CHECK(caller->Score == score && RunState.MonthlyScore == score);
  // Every other whole record of the input is still there, in its place.
  for (size_t n = 0; n < records.size(); ++n)
    if (&players[n] != caller) FUZZ_CHECK(saved[n] == records[n]);

  if (EndsDoor(SortPlayers)) return 0;
  CheckSorted(saved, WholeRecords(ReadScratchFile("KABLOOM.DAT")));
  FUZZ_CHECK(!ScratchFileExists("KABLOOM.$$$"));
  return 0;
}
