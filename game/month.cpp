#include "game/month.h"

#include "door/bbs/helpers.h"
#include "door/bbs/termination.h"
#include "door/console/input.h"
#include "door/console/writer.h"
#include "game/game_lock.h"
#include "game/player_file.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

// What a stamp too short to hold a month reads as.
constexpr uint16_t kNoMonth = 0;

bool IsMonth(uint16_t month) {
  return month >= 1 && month <= 12;
}

void WriteMonth(RecordFile& file, uint16_t month) {
  uint8_t bytes[2] = {static_cast<uint8_t>(month), static_cast<uint8_t>(month >> 8)};
  CheckIo(file.Seek(0));
  CheckIo(file.Write(bytes));
}

std::string StampPath() {
  return GameFile("KABLOOM.DTE");
}

// The stamp as it lies on disk.
struct Stamp {
  bool Exists = false;
  int64_t Bytes = 0;
  uint16_t Month = kNoMonth;  // the first record
};

Stamp ReadStamp() {
  Stamp stamp;
  RecordFile file;
  if (file.Open(StampPath(), 1) != 0) return stamp;
  stamp.Exists = true;
  stamp.Bytes = file.Records();
  uint8_t bytes[2] = {0, 0};
  int64_t got = 0;
  CheckIo(file.ReadRecords(bytes, 2, &got));
  CheckIo(file.Close());
  if (got == 2) stamp.Month = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  return stamp;
}

void StoreMonth(uint16_t month) {
  RecordFile file;
  CheckIo(file.Create(StampPath(), 2));
  WriteMonth(file, month);
  CheckIo(file.Close());
}

std::string Damage(const Stamp& stamp) {
  if (stamp.Bytes == 0) return "empty";
  if (stamp.Bytes == 1) return "1 byte";
  return "month " + std::to_string(stamp.Month);
}

// The stamp's month, made good first. A missing stamp takes this month: a new install's first
// callers are this month's, and the next start must not reset them. One that holds no real
// month (empty, cut short, 0, 13 or more) is damaged: it is set to this month too, which
// deletes nothing, and the error log says so.
uint16_t CheckedMonth(uint16_t month) {
  Stamp stamp = ReadStamp();
  if (stamp.Exists && IsMonth(stamp.Month)) return stamp.Month;
  StoreMonth(month);
  if (!stamp.Exists) {
    RemoveGameFile("KABLOOM.HSC");
  } else {
    LogError(StampPath() + " held no month (" + Damage(stamp) + "): set to month " +
             std::to_string(month) + ", nothing reset");
  }
  return month;
}

// The month's best player (first in the file on a tie); score 0 when nobody scored.
HighScoreRecord BestPlayer(const std::string& path) {
  HighScoreRecord best;
  RecordFile file;
  CheckIo(file.Open(path, kPlayerRecordSize));
  int64_t count = file.Records();
  uint8_t bytes[kPlayerRecordSize];
  for (int64_t n = 0; n < count; ++n) {
    CheckIo(file.Read(bytes));
    PlayerRecord record;
    DecodePlayer(bytes, &record);
    if (record.Score > best.Score) {
      best.Score = record.Score;
      best.Name = record.Name;
    }
  }
  CheckIo(file.Close());
  return best;
}

// Written aside and renamed over the old one, so that a node killed meanwhile leaves a whole
// high scorer, old or new.
void StoreHighScorer(const HighScoreRecord& best) {
  if (best.Score <= 0) {
    RemoveGameFile("KABLOOM.HSC");
    return;
  }
  uint8_t bytes[kHighScoreRecordSize];
  EncodeHighScore(best, bytes);
  ReplaceGameFile("KABLOOM.HSC", "KABLOOM.HS$",
                  std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// Marks a reset under way from before the player file is deleted until the month is stamped.
std::string ResetMarker() {
  return GameFile("KABLOOM.RST");
}

void MarkReset(uint16_t month) {
  RecordFile file;
  CheckIo(file.Create(ResetMarker(), 2));
  WriteMonth(file, month);
  CheckIo(file.Sync());
  CheckIo(file.Close());
}

// A node killed between deleting the player file and stamping the month left the marker:
// the reset is finished here. Every start passes here before it loads a player, so any player
// file found now is still the old month's.
void FinishInterruptedReset() {
  std::string marker = ResetMarker();
  if (!GameFilePresent("KABLOOM.RST")) return;
  RecordFile file;
  uint8_t bytes[2] = {0, 0};
  CheckIo(file.Open(marker, 2));
  bool whole = file.Read(bytes) == 0;
  CheckIo(file.Close());
  uint16_t month = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  // A marker whose month is already stamped outlived a finished reset.
  Stamp stamp = ReadStamp();
  if (whole && (!stamp.Exists || stamp.Month != month)) {
    RemoveGameFile("KABLOOM.DAT");
    StoreMonth(month);
  }
  RemoveGameFile("KABLOOM.RST");
}

// The test and the reset under one lock: two nodes starting together reset once, and no node
// reads or writes the player file meanwhile. The lock is not held across output to the caller.
bool ResetMonth() {
  GameLock lock;
  uint16_t month = static_cast<uint16_t>(TheClock().Date().Month);
  FinishInterruptedReset();
  if (CheckedMonth(month) == month) return false;
  std::string players = GameFile("KABLOOM.DAT");
  if (!GameFilePresent("KABLOOM.DAT")) return false;
  // A node killed before the marker leaves the whole reset to the next start, which finds the
  // same players and keeps the same high scorer; after it, the next start finishes it.
  HighScoreRecord best = BestPlayer(players);
  StoreHighScorer(best);
  MarkReset(month);
  RemoveGameFile("KABLOOM.DAT");
  StoreMonth(month);
  RemoveGameFile("KABLOOM.RST");
  return true;
}

}  // namespace

void DecodeHighScore(const uint8_t* bytes, HighScoreRecord* record) {
  record->Name = DecodeText(bytes, 35);
  record->Score = DecodeInt32(bytes + 36);
}

void EncodeHighScore(const HighScoreRecord& record, uint8_t* bytes) {
  EncodeText(record.Name, 35, bytes);
  EncodeInt32(record.Score, bytes + 36);
}

void CheckNewMonth() {
  if (!ResetMonth()) return;
  WriteLine(0, 15, 0, "Initializing new month...");
  Delay(1000);
}
