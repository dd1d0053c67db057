#include "game/scores.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "door/bbs/helpers.h"
#include "door/bbs/termination.h"
#include "door/console/input.h"
#include "door/console/writer.h"
#include "door/door_info.h"
#include "game/format.h"
#include "game/game_lock.h"
#include "game/player_file.h"
#include "game/run_state.h"
#include "platform/files.h"

namespace {

constexpr int kShortRead = 100;
constexpr size_t kScoreOffset = 55;
constexpr size_t kRecordsPerBlock = 1024;  // 66 KiB per write

// Up to `limit` records of the player file in file order; none when it is missing.
std::vector<PlayerRecord> ReadPlayers(size_t limit) {
  std::vector<PlayerRecord> players;
  GameLock lock;
  RecordFile file;
  if (file.OpenRead(GameFile("KABLOOM.DAT"), kPlayerRecordSize) != 0) return players;
  int64_t count = std::min<int64_t>(file.Records(), static_cast<int64_t>(limit));
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(count, 0)) * kPlayerRecordSize);
  int64_t got = 0;
  CheckIo(file.ReadRecords(bytes.data(), count, &got));
  if (got < count) CheckIo(kShortRead);
  for (int64_t n = 0; n < got; ++n)
    DecodePlayer(bytes.data() + n * kPlayerRecordSize, &players.emplace_back());
  CheckIo(file.Close());
  return players;
}

void AddRow(const PlayerRecord& record, bool run_score, std::vector<ScorePiece>* pieces) {
  bool callers = run_score && record.Name == DoorInfo.UserName;
  int32_t score = callers ? RunState.MonthlyScore : record.Score;
  pieces->push_back({11, " "});
  pieces->push_back({11, PadRight(ShownName(record.Name), 35)});
  pieces->push_back({12, FormatNumber(score, 12)});
  pieces->push_back({12, std::string(8, ' ')});
  pieces->push_back({14, ShownName(record.LastPlayed), true});
}

// Record numbers, highest score first; equal scores keep their file order. A stable radix
// sort, a byte of the key per pass, on keys that order descending scores ascending.
std::vector<uint32_t> RankByScore(const uint8_t* bytes, size_t records) {
  std::vector<uint64_t> keys(records), spare(records);
  for (size_t n = 0; n < records; ++n) {
    uint32_t score =
        static_cast<uint32_t>(DecodeInt32(bytes + n * kPlayerRecordSize + kScoreOffset));
    uint32_t descending = ~(score ^ 0x80000000u);
    keys[n] = uint64_t{descending} << 32 | n;
  }
  for (int shift = 32; shift < 64; shift += 8) {
    size_t start[257] = {};
    for (uint64_t key : keys) ++start[((key >> shift) & 0xFF) + 1];
    for (int b = 0; b < 256; ++b) start[b + 1] += start[b];
    for (uint64_t key : keys) spare[start[(key >> shift) & 0xFF]++] = key;
    keys.swap(spare);
  }
  std::vector<uint32_t> order(records);
  for (size_t n = 0; n < records; ++n) order[n] = static_cast<uint32_t>(keys[n]);
  return order;
}

// False when there was nothing to sort (no file, or fewer than two records).
bool SortFile() {
  GameLock lock;
  std::string players = GameFile("KABLOOM.DAT");
  if (!FileExists(players)) return false;
  RecordFile file;
  CheckIo(file.Open(players, kPlayerRecordSize));
  int64_t count = file.Records();
  if (count < 2) {
    CheckIo(file.Close());
    return false;
  }
  size_t records = static_cast<size_t>(count);
  auto bytes = std::make_unique_for_overwrite<uint8_t[]>(records * kPlayerRecordSize);
  int64_t got = 0;
  CheckIo(file.ReadRecords(bytes.get(), count, &got));
  if (got < count) CheckIo(kShortRead);
  bool shared = file.Shared();
  CheckIo(file.Close());
  std::vector<uint32_t> order = RankByScore(bytes.get(), records);
  // A file already in order stays as it is: many nodes ending at once then do not queue on
  // the lock behind a rewrite and a flush to disk each.
  bool in_order = true;
  for (size_t n = 0; n < records && in_order; ++n) in_order = order[n] == n;
  if (in_order) return true;
  auto write = [&](RecordFile& sorted) {
    uint8_t block[kRecordsPerBlock * kPlayerRecordSize];
    CheckIo(sorted.Seek(0));
    for (size_t first = 0; first < records; first += kRecordsPerBlock) {
      size_t n = std::min(records - first, kRecordsPerBlock);
      for (size_t i = 0; i < n; ++i)
        std::memcpy(block + i * kPlayerRecordSize,
                    bytes.get() + size_t{order[first + i]} * kPlayerRecordSize, kPlayerRecordSize);
      CheckIo(sorted.WriteRecords(block, static_cast<int64_t>(n)));
    }
  };
  if (shared) {
    RewritePlayersInPlace(count, write);
    return true;
  }
  // The new file replaces the old one whole, so the player file is never missing or half
  // written, whatever stops the program meanwhile.
  std::string temporary = GameFile("KABLOOM.$$$");
  RecordFile sorted;
  CheckIo(sorted.Create(temporary, kPlayerRecordSize));
  write(sorted);
  CheckIo(sorted.Sync());
  CheckIo(sorted.Close());
  CheckIo(RenameFile(temporary, players));
  return true;
}

}  // namespace

void WriteScorePiece(const ScorePiece& piece) {
  if (piece.Blank)
    NewLine();
  else if (piece.LineEnd)
    WriteLine(0, piece.Foreground, 0, piece.Text);
  else
    WriteText(0, piece.Foreground, 0, piece.Text);
}

std::vector<ScorePiece> ScoreListPieces(const std::vector<PlayerRecord>& players, bool run_score) {
  std::vector<ScorePiece> pieces = {
      {14, std::string(26, ' ') + "Kabloom Top 20 Scores", true},
      {0, "", false, true},
      {13, " Player Name                       Monthly Score        Last Played", true},
      {15, std::string(75, '-'), true},
  };
  for (const PlayerRecord& record : players) AddRow(record, run_score, &pieces);
  return pieces;
}

std::vector<PlayerRecord> TopPlayers(size_t limit) {
  std::vector<PlayerRecord> players;
  RecordFile file;
  if (file.OpenRead(GameFile("KABLOOM.DAT"), kPlayerRecordSize) != 0) return players;
  int64_t count = file.Records();
  size_t records = static_cast<size_t>(std::max<int64_t>(count, 0));
  auto bytes = std::make_unique_for_overwrite<uint8_t[]>(records * kPlayerRecordSize);
  int64_t got = 0;
  CheckIo(file.ReadRecords(bytes.get(), count, &got));
  if (got < count) CheckIo(kShortRead);
  CheckIo(file.Close());
  std::vector<uint32_t> order = RankByScore(bytes.get(), records);
  for (size_t n = 0; n < std::min(limit, records); ++n)
    DecodePlayer(bytes.get() + size_t{order[n]} * kPlayerRecordSize, &players.emplace_back());
  return players;
}

void ShowScores() {
  ClearScreen();
  WriteText(0, 15, 0, "View scores? [Y,n]: ");
  if (AskYesNo('Y', true) == 'N') return;
  if (RunState.ScoresChanged) SortPlayers();
  // Another node's monthly reset may have removed the file: the list is then empty.
  std::vector<PlayerRecord> players = ReadPlayers(kListedPlayers);
  ClearScreen();
  for (const ScorePiece& piece : ScoreListPieces(players, true)) WriteScorePiece(piece);
  PausePrompt("Press any key to continue", 12);
}

void SortPlayers() {
  // Told once the file is whole again: the lock that other nodes wait on is not held across
  // output to the caller.
  if (SortFile()) WriteLine(0, 15, 0, "*Sorting*");
}
