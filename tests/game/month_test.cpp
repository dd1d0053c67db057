#include "game/month.h"

#include "game_fixture.h"

class MonthTest : public GameTest {
 protected:
  void WriteMonth(uint16_t month) {
    WriteBytes("KABLOOM.DTE", std::string{static_cast<char>(month), static_cast<char>(month >> 8)});
  }
  std::string HighScorerBytes(const std::string& name, int32_t score) {
    uint8_t bytes[kHighScoreRecordSize];
    EncodeHighScore(HighScoreRecord{name, score}, bytes);
    return std::string(reinterpret_cast<char*>(bytes), kHighScoreRecordSize);
  }
  HighScoreRecord HighScorer() {
    std::string bytes = ReadBytes("KABLOOM.HSC");
    EXPECT_EQ(bytes.size(), 40u);
    HighScoreRecord record;
    if (bytes.size() == 40)
      DecodeHighScore(reinterpret_cast<const uint8_t*>(bytes.data()), &record);
    return record;
  }
  static constexpr const char* kMessage = "Initializing new month...\r\n";
};

TEST_F(MonthTest, HighScoreRecordLayout) {
  std::string bytes = HighScorerBytes("ZED", 3650);
  EXPECT_EQ(bytes,
            std::string("\x03ZED", 4) + std::string(32, '\0') + std::string("\x42\x0E\0\0", 4));
}

TEST_F(MonthTest, FirstRunCreatesTheStampAndTheNextStartResets) {
  WriteBytes("KABLOOM.HSC", HighScorerBytes("STALE", 5));  // from before the stamp existed
  EXPECT_EQ(Run(CheckNewMonth), 0);
  EXPECT_EQ(ReadBytes("KABLOOM.DTE"), std::string("\x0E\0", 2));
  EXPECT_FALSE(Exists("KABLOOM.HSC"));
  EXPECT_EQ(CallerText(), "");

  // The first run's players: the next start, in the same month, resets.
  WritePlayers({Player("ANN", 300), Player("BOB", 1250), Player("CY", 800)});
  int64_t before = clock.NowMs();
  EXPECT_EQ(Run(CheckNewMonth), 0);
  EXPECT_EQ(CallerText(), kMessage);
  EXPECT_GE(clock.NowMs() - before, 1000);
  EXPECT_EQ(ReadBytes("KABLOOM.DTE"), std::string("\x02\0", 2));
  EXPECT_FALSE(Exists("KABLOOM.DAT"));
  HighScoreRecord best = HighScorer();
  EXPECT_EQ(best.Name, "BOB");
  EXPECT_EQ(best.Score, 1250);

  // Same month again: nothing happens, even with a player file.
  line.TakeOutput();
  WritePlayers({Player("DOT", 9000)});
  EXPECT_EQ(Run(CheckNewMonth), 0);
  EXPECT_EQ(CallerText(), "");
  EXPECT_TRUE(Exists("KABLOOM.DAT"));
  EXPECT_EQ(HighScorer().Name, "BOB");
}

TEST_F(MonthTest, TiesGoToTheEarlierRecordAndAllZeroLeavesNoHighScorer) {
  WriteMonth(1);
  WritePlayers({Player("ANN", 0), Player("BOB", 900), Player("CY", 900), Player("DOT", -5)});
  EXPECT_EQ(Run(CheckNewMonth), 0);
  EXPECT_EQ(HighScorer().Name, "BOB");

  WriteMonth(1);
  WritePlayers({Player("ANN", 0), Player("BOB", 0), Player("CY", -20)});
  EXPECT_EQ(Run(CheckNewMonth), 0);
  EXPECT_FALSE(Exists("KABLOOM.DAT"));
  EXPECT_FALSE(Exists("KABLOOM.HSC"));
  EXPECT_EQ(ReadBytes("KABLOOM.DTE"), std::string("\x02\0", 2));
}

TEST_F(MonthTest, WithoutPlayerFileTheResetWaits) {
  WriteMonth(1);
  WriteBytes("KABLOOM.HSC", HighScorerBytes("ZED", 3650));
  EXPECT_EQ(Run(CheckNewMonth), 0);
  EXPECT_EQ(ReadBytes("KABLOOM.DTE"), std::string("\x01\0", 2));
  EXPECT_EQ(HighScorer().Name, "ZED");
  EXPECT_EQ(CallerText(), "");
}

TEST_F(MonthTest, OnlyTheMonthNumberCounts) {
  WriteMonth(2);
  clock.Set(1994, 2, 10, 12, 0, 0);
  WritePlayers({Player("ANN", 300)});
  EXPECT_EQ(Run(CheckNewMonth), 0);
  EXPECT_TRUE(Exists("KABLOOM.DAT"));
  EXPECT_EQ(CallerText(), "");
}

TEST_F(MonthTest, FilesAreFoundWhateverTheirCase) {
  WriteBytes("kabloom.dte", std::string("\x01\0", 2));
  WritePlayers({Player("ANN", 300)});
  std::filesystem::rename(FilePath("KABLOOM.DAT"), FilePath("Kabloom.Dat"));
  EXPECT_EQ(Run(CheckNewMonth), 0);
  EXPECT_EQ(ReadBytes("kabloom.dte"), std::string("\x02\0", 2));
  EXPECT_FALSE(Exists("KABLOOM.DTE"));
  EXPECT_FALSE(Exists("Kabloom.Dat"));
  EXPECT_EQ(HighScorer().Name, "ANN");
}

TEST_F(MonthTest, AResetKilledAfterItsMarkIsFinishedByTheNextStart) {
  WriteBytes("KABLOOM.HSC", HighScorerBytes("BOB", 1250));  // the killed reset wrote it
  struct {
    bool players_left;  // killed before or after deleting the player file
    uint16_t stamped;   // the month stamp as the kill left it
  } cases[] = {{true, 1}, {false, 1}, {true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.players_left ? "players left" : "players gone");
    WriteMonth(c.stamped);
    WriteBytes("KABLOOM.RST", std::string("\x02\0", 2));
    if (c.players_left) WritePlayers({Player("BOB", 1250), Player("ANN", 3)});
    line.TakeOutput();
    EXPECT_EQ(Run(CheckNewMonth), 0);
    EXPECT_EQ(CallerText(), "");  // nothing more to announce
    EXPECT_EQ(ReadBytes("KABLOOM.DTE"), std::string("\x02\0", 2));
    EXPECT_FALSE(Exists("KABLOOM.RST"));
    EXPECT_EQ(Exists("KABLOOM.DAT"), c.stamped == 2 && c.players_left);
    EXPECT_EQ(HighScorer().Name, "BOB");
    // The month's first players are not reset again by a later start.
    WritePlayers({Player("NEW", 50)});
    EXPECT_EQ(Run(CheckNewMonth), 0);
    EXPECT_TRUE(Exists("KABLOOM.DAT"));
  }
}

TEST_F(MonthTest, AWholeResetLeavesNoMarker) {
  WriteMonth(1);
  WritePlayers({Player("ANN", 10)});
  EXPECT_EQ(Run(CheckNewMonth), 0);
  EXPECT_EQ(CallerText(), kMessage);
  EXPECT_FALSE(Exists("KABLOOM.RST"));
  EXPECT_FALSE(Exists("KABLOOM.DAT"));
}
