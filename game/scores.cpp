#include "game/scores.h"

#include <algorithm>
#include <array>
#include <vector>

#include "door/bbs/helpers.h"
#include "door/bbs/termination.h"
#include "door/console/input.h"
#include "door/console/writer.h"
#include "door/door_info.h"
#include "game/format.h"
#include "game/player_file.h"
#include "game/run_state.h"
#include "platform/files.h"

namespace {

constexpr int kListedPlayers = 20;

using RawRecord = std::array<uint8_t, kPlayerRecordSize>;

// Up to `limit` records of the player file in file order; none when it is missing.
std::vector<PlayerRecord> ReadPlayers(size_t limit) {
  std::vector<PlayerRecord> players;
  FileLock lock(GameLockName());
  RecordFile file;
  if (file.OpenRead(GameFile("KABLOOM.DAT"), kPlayerRecordSize) != 0) return players;
  size_t count = static_cast<size_t>(std::max<int64_t>(file.Records(), 0));
  uint8_t bytes[kPlayerRecordSize];
  for (size_t n = 0; n < count && n < limit; ++n) {
    CheckIo(file.Read(bytes));
    DecodePlayer(bytes, &players.emplace_back());
  }
  CheckIo(file.Close());
  return players;
}

void WriteRow(const PlayerRecord& record) {
  int32_t score = record.Name == DoorInfo.UserName ? RunState.MonthlyScore : record.Score;
  WriteText(0, 11, 0, " ");
  WriteText(0, 11, 0, PadRight(ShownName(record.Name), 35));
  WriteText(0, 12, 0, FormatNumber(score, 12));
  WriteText(0, 12, 0, std::string(8, ' '));
  WriteLine(0, 14, 0, record.LastPlayed);
}

int32_t ScoreOf(const RawRecord& raw) {
  PlayerRecord record;
  DecodePlayer(raw.data(), &record);
  return record.Score;
}

}  // namespace

void ShowScores() {
  ClearScreen();
  WriteText(0, 15, 0, "View scores? [Y,n]: ");
  if (AskYesNo('Y', true) == 'N') return;
  if (RunState.ScoresChanged) SortPlayers();
  // Another node's monthly reset may have removed the file: the list is then empty.
  std::vector<PlayerRecord> players = ReadPlayers(kListedPlayers);
  ClearScreen();
  WriteLine(0, 14, 0, std::string(26, ' ') + "Kabloom Top 20 Scores");
  NewLine();
  WriteLine(0, 13, 0, " Player Name                       Monthly Score        Last Played");
  WriteLine(0, 15, 0, std::string(75, '-'));
  for (const PlayerRecord& record : players) WriteRow(record);
  PausePrompt("Press any key to continue", 12);
}

void SortPlayers() {
  FileLock lock(GameLockName());
  std::string players = GameFile("KABLOOM.DAT");
  if (!FileExists(players)) return;
  RecordFile file;
  CheckIo(file.Open(players, kPlayerRecordSize));
  int64_t count = file.Records();
  if (count < 2) {
    CheckIo(file.Close());
    return;
  }
  WriteLine(0, 15, 0, "*Sorting*");
  std::vector<RawRecord> records(static_cast<size_t>(count));
  for (RawRecord& raw : records) CheckIo(file.Read(raw.data()));
  CheckIo(file.Close());
  // Highest score first; equal scores keep their order; every record is kept.
  std::vector<std::pair<int32_t, size_t>> order;
  order.reserve(records.size());
  for (size_t n = 0; n < records.size(); ++n) order.emplace_back(ScoreOf(records[n]), n);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  // The new file replaces the old one whole, so the player file is never missing or half
  // written, whatever stops the program meanwhile.
  std::string temporary = GameFile("KABLOOM.$$$");
  RecordFile sorted;
  CheckIo(sorted.Create(temporary, kPlayerRecordSize));
  for (const auto& entry : order) CheckIo(sorted.Write(records[entry.second].data()));
  CheckIo(sorted.Sync());
  CheckIo(sorted.Close());
  CheckIo(RenameFile(temporary, players));
}
