#include "game/player_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "door/bbs/helpers.h"
#include "door/bbs/termination.h"
#include "door/console/input.h"
#include "door/console/writer.h"
#include "door/door_info.h"
#include "game/game_lock.h"
#include "game/program.h"
#include "game/run_state.h"
#include "platform/files.h"
#include "platform/mounts.h"

namespace {

constexpr size_t kNameCapacity = 35;
constexpr size_t kDateCapacity = 18;

constexpr int64_t kRecordsPerBlock = 1024;  // 66 KiB per read

// The caller's name as the search compares it: names of one length often share their start
// ("CALLER 1234"), so their last eight bytes are compared first, before the whole name.
struct CallerName {
  explicit CallerName(const std::string& name) : text(name) {
    if (text.size() >= 8) std::memcpy(&tail, text.data() + text.size() - 8, 8);
  }
  // The stored name equals the caller's, as DecodeText would read it, without decoding.
  bool Matches(const uint8_t* bytes) const {
    size_t length = std::min<size_t>(bytes[0], kNameCapacity);
    if (length != text.size()) return false;
    if (length >= 8) {
      uint64_t stored;
      std::memcpy(&stored, bytes + 1 + length - 8, 8);
      if (stored != tail) return false;
    }
    return std::memcmp(bytes + 1, text.data(), length) == 0;
  }
  const std::string& text;
  uint64_t tail = 0;
};

// The caller's record's position, or -1; `record` receives it. The file is read in blocks
// and only the first matching record is decoded.
int64_t FindCaller(RecordFile& file, PlayerRecord* record) {
  const CallerName caller(DoorInfo.UserName);
  int64_t count = file.Records();
  std::vector<uint8_t> block(static_cast<size_t>(kRecordsPerBlock) * kPlayerRecordSize);
  for (int64_t first = 0; first < count;) {
    int64_t got = 0;
    CheckIo(file.ReadRecords(block.data(), std::min(kRecordsPerBlock, count - first), &got));
    if (got == 0) CheckIo(100);  // the file ended early: a short record read
    for (int64_t n = 0; n < got; ++n) {
      const uint8_t* bytes = block.data() + n * kPlayerRecordSize;
      if (!caller.Matches(bytes)) continue;
      DecodePlayer(bytes, record);
      return first + n;
    }
    first += got;
  }
  return -1;
}

void WriteAt(RecordFile& file, int64_t position, const PlayerRecord& record) {
  uint8_t bytes[kPlayerRecordSize];
  EncodePlayer(record, bytes);
  CheckIo(file.Seek(position));
  CheckIo(file.Write(bytes));
}

// The values this node last read or wrote, so that a save adds only this run's changes to
// what the file holds now (the same caller may play on another node meanwhile).
void RememberSaved() {
  RunState.SavedScore = RunState.MonthlyScore;
  RunState.SavedGames = RunState.GamesToday;
}

// Returns true when the caller is new this month.
bool LoadOrCreate() {
  GameLock lock;
  std::string path = GameFile("KABLOOM.DAT");
  RecordFile file;
  if (file.Open(path, kPlayerRecordSize) != 0) CheckIo(file.Create(path, kPlayerRecordSize));
  PlayerRecord record;
  int64_t position = FindCaller(file, &record);
  bool is_new = position < 0;
  if (!is_new) {
    RunState.MonthlyScore = record.Score;
    if (record.LastPlayed == DoorInfo.StartDate) {
      RunState.GamesToday = record.GamesPlayed;
    } else {
      RunState.GamesToday = 0;
      record.GamesPlayed = 0;
      WriteAt(file, position, record);
    }
  } else {
    PlayerRecord fresh;
    fresh.Name = DoorInfo.UserName;
    fresh.LastPlayed = DoorInfo.StartDate;
    WriteAt(file, file.Records(), fresh);
    RunState.MonthlyScore = 0;
    RunState.GamesToday = 0;
  }
  CheckIo(file.Close());
  RememberSaved();
  RunState.PlayerLoaded = true;
  return is_new;
}

// KABLOOM.SRT holds the number of sorted records in KABLOOM.$$$ still to be written into the
// player file, 0 when none. It and the copy stay: a name deleted or replaced on one host is
// found by another host's cache for a while, so no file a shared sort uses changes its name.
std::string SortMark() {
  return GameFile("KABLOOM.SRT");
}

std::string SortCopy() {
  return GameFile("KABLOOM.$$$");
}

void MarkSort(int64_t records) {
  uint8_t bytes[4];
  EncodeInt32(static_cast<int32_t>(records), bytes);
  RecordFile mark;
  if (mark.Open(SortMark(), 4) != 0) CheckIo(mark.Create(SortMark(), 4));
  CheckIo(mark.Write(bytes));
  CheckIo(mark.Sync());
  CheckIo(mark.Close());
}

void WriteIntoPlayers(const std::function<void(RecordFile&)>& write) {
  RecordFile players;
  CheckIo(players.Open(GameFile("KABLOOM.DAT"), kPlayerRecordSize));
  write(players);
  CheckIo(players.Sync());
  CheckIo(players.Close());
}

int32_t ClampScore(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

int16_t ClampGames(int value) {
  return static_cast<int16_t>(std::clamp<int>(value, 0, std::numeric_limits<int16_t>::max()));
}

}  // namespace

std::string DecodeText(const uint8_t* bytes, size_t capacity) {
  size_t length = std::min<size_t>(bytes[0], capacity);
  return std::string(reinterpret_cast<const char*>(bytes + 1), length);
}

void EncodeText(const std::string& text, size_t capacity, uint8_t* bytes) {
  size_t length = std::min(text.size(), capacity);
  bytes[0] = static_cast<uint8_t>(length);
  std::memset(bytes + 1, 0, capacity);
  std::memcpy(bytes + 1, text.data(), length);
}

int32_t DecodeInt32(const uint8_t* bytes) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[i];
  return static_cast<int32_t>(value);
}

void EncodeInt32(int32_t value, uint8_t* bytes) {
  uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
}

void DecodePlayer(const uint8_t* bytes, PlayerRecord* record) {
  record->Name = DecodeText(bytes, kNameCapacity);
  record->LastPlayed = DecodeText(bytes + 36, kDateCapacity);
  record->Score = DecodeInt32(bytes + 55);
  record->GamesPlayed = static_cast<int16_t>(bytes[59] | (bytes[60] << 8));
  std::memcpy(record->Reserved1, bytes + 61, 4);
  record->Reserved2 = bytes[65];
}

void EncodePlayer(const PlayerRecord& record, uint8_t* bytes) {
  EncodeText(record.Name, kNameCapacity, bytes);
  EncodeText(record.LastPlayed, kDateCapacity, bytes + 36);
  EncodeInt32(record.Score, bytes + 55);
  uint16_t games = static_cast<uint16_t>(record.GamesPlayed);
  bytes[59] = static_cast<uint8_t>(games);
  bytes[60] = static_cast<uint8_t>(games >> 8);
  std::memcpy(bytes + 61, record.Reserved1, 4);
  bytes[65] = record.Reserved2;
}

std::string GameFile(const std::string& name) {
  return DataFile(name);
}

std::string ReadGameFile(const std::string& name) {
  RecordFile file;
  if (file.OpenRead(GameFile(name), 1) != 0) return "";
  std::string bytes(static_cast<size_t>(file.Records()), '\0');
  int64_t got = 0;
  CheckIo(file.ReadRecords(bytes.data(), static_cast<int64_t>(bytes.size()), &got));
  CheckIo(file.Close());
  bytes.resize(static_cast<size_t>(got));
  return bytes;
}

bool SharedGameFiles() {
  return OnSharedFilesystem(GameFile(""));
}

bool GameFilePresent(const std::string& name) {
  std::string path = GameFile(name);
  if (!FileExists(path)) return false;
  if (!SharedGameFiles()) return true;
  RecordFile file;
  if (file.OpenRead(path, 1) != 0) return false;
  bool present = file.Records() > 0;
  CheckIo(file.Close());
  return present;
}

void RemoveGameFile(const std::string& name) {
  std::string path = GameFile(name);
  if (!FileExists(path)) return;
  if (!SharedGameFiles()) {
    CheckIo(DeleteFile(path));
    return;
  }
  RecordFile file;
  CheckIo(file.Create(path, 1));
  CheckIo(file.Close());
}

int StoreGameFile(const std::string& name, const std::string& temporary, const std::string& bytes,
                  std::string* why) {
  // In place where other hosts share the directory (see GameFilePresent).
  if (SharedGameFiles()) return RewriteInPlace(GameFile(name), bytes, why);
  return ReplaceFile(GameFile(name), GameFile(temporary), bytes, why);
}

void ReplaceGameFile(const std::string& name, const std::string& temporary,
                     const std::string& bytes) {
  std::string why;
  int rc = StoreGameFile(name, temporary, bytes, &why);
  if (rc != 0) FailIo(rc, why);
}

std::string GameLockName() {
  return GameFile("KABLOOM.LCK");
}

// A node killed after the mark and before its removal: the copy is whole, the player file
// perhaps half rewritten.
void FinishInterruptedSort() {
  RecordFile mark;
  if (mark.Open(SortMark(), 4) != 0) return;
  uint8_t bytes[4] = {0, 0, 0, 0};
  int rc = mark.Read(bytes);
  CheckIo(mark.Close());
  int64_t records = rc == 0 ? DecodeInt32(bytes) : 0;
  if (records <= 0) return;
  std::vector<uint8_t> sorted(static_cast<size_t>(records) * kPlayerRecordSize);
  RecordFile copy;
  CheckIo(copy.OpenRead(SortCopy(), kPlayerRecordSize));
  int64_t got = 0;
  CheckIo(copy.ReadRecords(sorted.data(), records, &got));
  if (got < records) CheckIo(100);
  CheckIo(copy.Close());
  WriteIntoPlayers(
      [&](RecordFile& players) { CheckIo(players.WriteRecords(sorted.data(), records)); });
  MarkSort(0);
}

void RewritePlayersInPlace(int64_t records, const std::function<void(RecordFile&)>& write) {
  RecordFile copy;
  CheckIo(copy.Create(SortCopy(), kPlayerRecordSize));
  write(copy);
  CheckIo(copy.Sync());
  CheckIo(copy.Close());
  MarkSort(records);
  WriteIntoPlayers(write);
  MarkSort(0);
  CheckIo(copy.Create(SortCopy(), kPlayerRecordSize));  // emptied, not deleted
  CheckIo(copy.Close());
}

void WarnOfUnsoundSharing() {
  std::string kind = UnsoundSharedFilesystem(GameFile(""));
  if (kind.empty()) return;
  LogError("The data directory " + FullPath(GameFile("")) + " is on " + kind +
           ", where a lock that one host holds does not keep the others out: records may be "
           "lost. Mount it with SMB 3 or NFS.");
}

void LoadPlayer() {
  // The lock is released before anything is shown: no other node waits on this caller.
  if (LoadOrCreate()) {
    NewLine();
    WriteLine(0, 15, 0, "Greetings new player!");
    NewLine();
  }
  if (RunState.GamesToday >= RunState.MaxGamesPerDay) {
    NewLine();
    ShowDailyLimitMessage();
    PausePrompt("Press any key to continue", 12);
    Terminate(CarrierLost);
  }
}

void SavePlayer() {
  // Before the record was loaded the run's values are only start values, not the caller's.
  if (!RunState.PlayerLoaded) return;
  GameLock lock;
  RecordFile file;
  // Another node's monthly reset may have removed the file: then there is nothing to update.
  if (file.Open(GameFile("KABLOOM.DAT"), kPlayerRecordSize) != 0) return;
  PlayerRecord record;
  int64_t position = FindCaller(file, &record);
  if (position >= 0) {
    record.Score = ClampScore(int64_t{record.Score} + RunState.MonthlyScore - RunState.SavedScore);
    int games = RunState.GamesToday;
    if (record.LastPlayed == DoorInfo.StartDate) {
      games = record.GamesPlayed + RunState.GamesToday - RunState.SavedGames;
    }
    record.GamesPlayed = ClampGames(games);
    record.LastPlayed = DoorInfo.StartDate;
    WriteAt(file, position, record);
    RunState.MonthlyScore = record.Score;
    RunState.GamesToday = record.GamesPlayed;
    RememberSaved();
  }
  CheckIo(file.Close());
}
