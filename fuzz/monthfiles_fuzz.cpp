// The monthly files: whatever KABLOOM.DTE, KABLOOM.HSC and KABLOOM.DAT hold, the first start
// in a new month stamps the month, clears the standings and keeps last month's best player; a
// stamp that is missing or holds no real month takes this month and clears nothing; and the
// title screen names the player the high scorer file holds.
#include <array>
#include <cstring>

#include "fuzz_support.h"
#include "game/month.h"
#include "game/player_file.h"
#include "game/title.h"

namespace {

// Switches in the first input byte; its high nibble picks the month of the run.
constexpr uint8_t kHaveStamp = 1;    // KABLOOM.DTE exists
constexpr uint8_t kHaveScorer = 2;   // KABLOOM.HSC exists
constexpr uint8_t kHavePlayers = 4;  // KABLOOM.DAT exists

uint16_t StampOf(const std::string& bytes) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1])
                                                                    << 8);
}

// The first record of the highest score above 0, as the reset should find it.
HighScoreRecord ExpectedBest(const std::string& players) {
  HighScoreRecord best;
  for (size_t at = 0; at + kPlayerRecordSize <= players.size(); at += kPlayerRecordSize) {
    PlayerRecord record;
    DecodePlayer(reinterpret_cast<const uint8_t*>(players.data() + at), &record);
    if (record.Score > best.Score) best = HighScoreRecord{record.Name, record.Score};
  }
  return best;
}

void CheckHighScoreRoundTrip(const std::string& bytes) {
  if (bytes.size() < kHighScoreRecordSize) return;
  HighScoreRecord first, second;
  DecodeHighScore(reinterpret_cast<const uint8_t*>(bytes.data()), &first);
  FUZZ_CHECK(first.Name.size() <= 35);
  std::array<uint8_t, kHighScoreRecordSize> encoded;
  EncodeHighScore(first, encoded.data());
  DecodeHighScore(encoded.data(), &second);
  FUZZ_CHECK(first.Name == second.Name && first.Score == second.Score);
  FUZZ_CHECK(std::memcmp(encoded.data() + 36, bytes.data() + 36, 4) == 0);
}

void CheckReset(uint16_t month, const std::string& players) {
  FUZZ_CHECK(!ScratchFileExists("KABLOOM.DAT"));
  std::string stamp = ReadScratchFile("KABLOOM.DTE");
  FUZZ_CHECK(stamp.size() >= 2 && StampOf(stamp) == month);
  HighScoreRecord best = ExpectedBest(players);
  FUZZ_CHECK(ScratchFileExists("KABLOOM.HSC") == (best.Score > 0));
  if (best.Score <= 0) return;
  std::string scorer = ReadScratchFile("KABLOOM.HSC");
  FUZZ_CHECK(scorer.size() == kHighScoreRecordSize);
  HighScoreRecord stored;
  DecodeHighScore(reinterpret_cast<const uint8_t*>(scorer.data()), &stored);
  FUZZ_CHECK(stored.Name == best.Name && stored.Score == best.Score);
}

}  // namespace

// Byte 0: the switches above; byte 1: KABLOOM.DTE's length (0..4); byte 2: KABLOOM.HSC's
// length; then those files' bytes; the rest is KABLOOM.DAT.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  uint8_t switches = input.Byte();
  size_t stamp_size = input.Byte() % 5;
  size_t scorer_size = input.Byte();
  std::string stamp = input.Take(stamp_size);
  std::string scorer = input.Take(scorer_size);
  std::string players = input.Rest();
  CheckHighScoreRoundTrip(scorer);

  FuzzDoor door;
  uint16_t month = static_cast<uint16_t>((switches >> 4) % 12 + 1);
  door.clock.Set(1993, month, 28, 21, 5, 0);
  EmptyScratchDir();
  if (switches & kHaveStamp) WriteScratchFile("KABLOOM.DTE", stamp);
  if (switches & kHaveScorer) WriteScratchFile("KABLOOM.HSC", scorer);
  if (switches & kHavePlayers) WriteScratchFile("KABLOOM.DAT", players);
  DoorInfo.ProgramDir = ScratchDir().string() + "/";
  DoorInfo.LocalMode = false;
  DoorInfo.Graphics = Color;

  if (EndsDoor(CheckNewMonth)) return 0;
  bool have_stamp = (switches & kHaveStamp) != 0;
  uint16_t stored = have_stamp && stamp.size() >= 2 ? StampOf(stamp) : 0;
  bool real_month = stored >= 1 && stored <= 12;
  if (real_month && stored == month) {
    FUZZ_CHECK(ReadScratchFile("KABLOOM.DTE") == stamp);
    FUZZ_CHECK(ScratchFileExists("KABLOOM.DAT") == ((switches & kHavePlayers) != 0));
  } else if (!real_month) {
    // A new or damaged stamp is made this month's: no record is lost to it.
    std::string now_stamp = ReadScratchFile("KABLOOM.DTE");
    FUZZ_CHECK(now_stamp.size() == 2 && StampOf(now_stamp) == month);
    if (switches & kHavePlayers) FUZZ_CHECK(ReadScratchFile("KABLOOM.DAT") == players);
    if (!have_stamp) FUZZ_CHECK(!ScratchFileExists("KABLOOM.HSC"));
  } else if (switches & kHavePlayers) {
    CheckReset(month, players);
  }

  // The title screen names the scorer that the file now holds.
  std::string now = ScratchFileExists("KABLOOM.HSC") ? ReadScratchFile("KABLOOM.HSC") : "";
  door.line.Type("\r");
  door.line.TakeOutput();
  if (EndsDoor(TitleScreen)) return 0;
  bool named = door.line.Output().find("Last month's High Scorer was ") != std::string::npos;
  FUZZ_CHECK(named == (now.size() >= kHighScoreRecordSize));
  CheckCursorOnScreen();
  return 0;
}
