#pragma once
// KABLOOM.DAT: one 66-byte record per caller and month, shared by every node.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/files.h"

constexpr int kPlayerRecordSize = 66;

struct PlayerRecord {
  std::string Name;        // <= 35
  std::string LastPlayed;  // <= 18
  int32_t Score = 0;
  int16_t GamesPlayed = 0;
  uint8_t Reserved1[4] = {0, 0, 0, 0};
  uint8_t Reserved2 = 0;
};

void DecodePlayer(const uint8_t* bytes, PlayerRecord* record);
void EncodePlayer(const PlayerRecord& record, uint8_t* bytes);

// The lock every node holds for a whole read-modify-write of the game's shared files.
std::string GameLockName();
// On a filesystem other hosts share, a game file that another host deleted or replaced is
// still found under its name there for a while, with its old content: so there the game's
// files keep their names, and "removing" one empties it in place. A file is present when it
// exists and, on such a filesystem, is not empty.
bool GameFilePresent(const std::string& name);
void RemoveGameFile(const std::string& name);

// Under the game's lock, before the shared files are used: a sort that a node killed
// meanwhile left half written into the player file is finished.
void FinishInterruptedSort();

// Writes `records` sorted records into the player file in place, through a synced copy in
// KABLOOM.$$$ that KABLOOM.SRT marks as whole until the player file is synced: for a shared
// filesystem, where another host's cached name would go on finding a replaced file for a
// while. `write` writes the sorted records to the file it is given. Under the game's lock.
void RewritePlayersInPlace(int64_t records, const std::function<void(RecordFile&)>& write);
// A game file in the data directory; every file operation finds it whatever the case on disk.
std::string GameFile(const std::string& name);
// Whether other hosts may share the game's files (a network filesystem).
bool SharedGameFiles();
// A game file's whole content; empty when it is missing.
std::string ReadGameFile(const std::string& name);
// `bytes` as game file `name`, written to game file `temporary`, synced and renamed over the
// old one, so that a node killed meanwhile, or a reader, never meets half a file. On a
// filesystem other hosts share, written into `name` in place and synced instead, in an order
// that a full disk leaves the old file whole in (RewriteInPlace). A failure ends the run with a
// run-time error naming the step and the file; StoreGameFile returns it instead (0, or the
// error with `why`).
int StoreGameFile(const std::string& name, const std::string& temporary, const std::string& bytes,
                  std::string* why);
void ReplaceGameFile(const std::string& name, const std::string& temporary,
                     const std::string& bytes);

// A length byte and `capacity` character bytes; a stored length above the capacity reads as
// the capacity's worth.
std::string DecodeText(const uint8_t* bytes, size_t capacity);
void EncodeText(const std::string& text, size_t capacity, uint8_t* bytes);
int32_t DecodeInt32(const uint8_t* bytes);
void EncodeInt32(int32_t value, uint8_t* bytes);

// Once a run, before the game's files are used: a data directory on a network filesystem whose
// locks do not hold across hosts is named in the error log.
void WarnOfUnsoundSharing();
void LoadPlayer();
void SavePlayer();
