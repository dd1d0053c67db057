#pragma once
// KABLOOM.DAT: one 66-byte record per caller and month, shared by every node.
#include <cstdint>
#include <string>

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

void LoadPlayer();
void SavePlayer();
