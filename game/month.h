#pragma once
// The monthly reset and last month's high scorer (KABLOOM.DTE, KABLOOM.HSC).
#include <cstdint>
#include <string>

constexpr int kHighScoreRecordSize = 40;

struct HighScoreRecord {
  std::string Name;  // <= 35
  int32_t Score = 0;
};

void DecodeHighScore(const uint8_t* bytes, HighScoreRecord* record);
void EncodeHighScore(const HighScoreRecord& record, uint8_t* bytes);

void CheckNewMonth();
