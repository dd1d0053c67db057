#include "game/scores.h"

#include <sys/stat.h>

#include "game/format.h"
#include "game/game_lock.h"
#include "game_fixture.h"

class ScoresTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    DoorInfo.UserName = "JOHN SMITH";
  }
  std::vector<PlayerRecord> WithScores(const std::vector<int32_t>& scores) {
    std::vector<PlayerRecord> players;
    for (size_t n = 0; n < scores.size(); ++n) {
      PlayerRecord record = Player("P" + std::to_string(n), scores[n]);
      record.Reserved1[0] = static_cast<uint8_t>(n);  // tells equal scores apart byte for byte
      record.Reserved2 = static_cast<uint8_t>(n >> 8);
      players.push_back(record);
    }
    return players;
  }
  static std::string ListRow(const std::string& name, int32_t score, const std::string& date) {
    return "\r\n " + PadRight(name, 35) + FormatNumber(score, 12) + std::string(8, ' ') + date +
           "\r\n";
  }
};

TEST_F(ScoresTest, SortIsDescendingStableAndKeepsEveryRecord) {
  struct Case {
    std::vector<PlayerRecord> players;
    std::vector<std::string> order;
  } cases[] = {
      {{Player("A", 500), Player("B", 900), Player("C", 500), Player("D", 0)},
       {"B", "A", "C", "D"}},
      {{Player("NEG", -40), Player("A", 10), Player("Z", 0), Player("NEG2", -1)},
       {"A", "Z", "NEG2", "NEG"}},
      {{Player("X", 7), Player("Y", 7), Player("W", 7)}, {"X", "Y", "W"}},
  };
  for (const Case& c : cases) {
    WritePlayers(c.players);
    line.TakeOutput();
    EXPECT_EQ(Run(SortPlayers), 0);
    EXPECT_EQ(Names(ReadPlayers()), c.order);
    EXPECT_EQ(CallerText(), "*Sorting*\r\n");
    EXPECT_FALSE(Exists("KABLOOM.$$$"));
  }
}

TEST_F(ScoresTest, SortOfManyRecordsMovesWholeRecordsUnchanged) {
  std::vector<int32_t> scores;
  for (int n = 0; n < 500; ++n) scores.push_back((n * 7919) % 1000 - 100);
  std::vector<PlayerRecord> players = WithScores(scores);
  WritePlayers(players);
  EXPECT_EQ(Run(SortPlayers), 0);
  std::vector<PlayerRecord> expected = players;
  std::stable_sort(expected.begin(), expected.end(),
                   [](const PlayerRecord& a, const PlayerRecord& b) { return a.Score > b.Score; });
  std::string expected_bytes;
  for (const PlayerRecord& record : expected) expected_bytes += Encode(record);
  EXPECT_EQ(ReadBytes("KABLOOM.DAT"), expected_bytes);
}

// A file already in order is not written again (it keeps its inode); one out of order is
// replaced whole. The caller is told of the sort either way.
TEST_F(ScoresTest, AFileAlreadyInOrderIsLeftAsItIs) {
  auto inode = [&] {
    struct stat st {};
    EXPECT_EQ(stat(FilePath("KABLOOM.DAT").c_str(), &st), 0);
    return st.st_ino;
  };
  for (bool in_order : {true, false}) {
    SCOPED_TRACE(in_order ? "in order" : "out of order");
    std::vector<PlayerRecord> players =
        WithScores(in_order ? std::vector<int32_t>{9, 5, 5, 1} : std::vector<int32_t>{5, 9, 5, 1});
    WritePlayers(players);
    std::string before = ReadBytes("KABLOOM.DAT");
    ino_t old_inode = inode();
    line.TakeOutput();
    EXPECT_EQ(Run(SortPlayers), 0);
    EXPECT_EQ(CallerText(), "*Sorting*\r\n");
    EXPECT_EQ(inode() == old_inode, in_order);
    if (in_order) {
      EXPECT_EQ(ReadBytes("KABLOOM.DAT"), before);
    }
    std::vector<int32_t> scores;
    for (const PlayerRecord& record : ReadPlayers()) scores.push_back(record.Score);
    EXPECT_EQ(scores, (std::vector<int32_t>{9, 5, 5, 1}));
  }
}

TEST_F(ScoresTest, NoSortForOneRecordOrNoFile) {
  EXPECT_EQ(Run(SortPlayers), 0);
  EXPECT_FALSE(Exists("KABLOOM.DAT"));
  WritePlayers({Player("ONLY", 5)});
  EXPECT_EQ(Run(SortPlayers), 0);
  EXPECT_EQ(CallerText(), "");
  EXPECT_EQ(Names(ReadPlayers()), std::vector<std::string>{"ONLY"});
}

TEST_F(ScoresTest, ListRowsToTheCharacter) {
  std::string longest(35, 'Q');
  WritePlayers({Player("ANN", 900, "02-27-93"), Player(longest, 123456789, "01-02-93"),
                Player("JOHN SMITH", 10, "02-28-93")});
  RunState.MonthlyScore = 1375;  // the caller's row shows the run's score
  line.Type("\r ");
  EXPECT_EQ(Run(ShowScores), 0);
  std::string text = CallerText();
  EXPECT_NE(text.find("View scores? [Y,n]: Y\r\n"), std::string::npos);
  std::string header = std::string(26, ' ') + "Kabloom Top 20 Scores\r\n\r\n" +
                       " Player Name                       Monthly Score        Last Played\r\n" +
                       std::string(75, '-');
  std::string rows = ListRow("ANN", 900, "02-27-93") + " " + longest + "   123456789" +
                     std::string(8, ' ') + "01-02-93\r\n " + PadRight("JOHN SMITH", 35) +
                     "        1375" + std::string(8, ' ') + "02-28-93\r\n";
  EXPECT_NE(text.find(header + rows + "Press any key to continue"), std::string::npos) << text;
  // The score's last digit sits under the last letter of "Monthly Score".
  EXPECT_EQ(std::string(" Player Name                       Monthly Score").size(), 1u + 35 + 12);
  EXPECT_EQ(text.find("*Sorting*"), std::string::npos);
}

TEST_F(ScoresTest, OnlyTwentyRowsAndASortAfterAWin) {
  std::vector<int32_t> scores;
  for (int n = 0; n < 25; ++n) scores.push_back(n * 10);
  WritePlayers(WithScores(scores));
  RunState.ScoresChanged = true;
  line.Type("y ");
  EXPECT_EQ(Run(ShowScores), 0);
  std::string text = CallerText();
  EXPECT_NE(text.find("*Sorting*\r\n"), std::string::npos);
  EXPECT_NE(text.find(ListRow("P24", 240, "02-28-93")), std::string::npos);
  EXPECT_NE(text.find(ListRow("P5", 50, "02-28-93")), std::string::npos);
  EXPECT_EQ(text.find(" P4 "), std::string::npos);
  EXPECT_EQ(Count(text, "02-28-93\r\n"), 20);
}

TEST_F(ScoresTest, AnsweringNoLeavesTheFileAlone) {
  WritePlayers({Player("A", 1), Player("B", 2)});
  std::string before = ReadBytes("KABLOOM.DAT");
  RunState.ScoresChanged = true;
  line.Type("n");
  EXPECT_EQ(Run(ShowScores), 0);
  EXPECT_EQ(ReadBytes("KABLOOM.DAT"), before);
  EXPECT_EQ(CallerText().find("Kabloom Top 20"), std::string::npos);
}

TEST_F(ScoresTest, DamagedLengthBytesShowTheFieldsOnly) {
  std::string bytes = Encode(Player(std::string(35, 'K'), 42, "02-28-93"));
  bytes[0] = static_cast<char>(200);
  WriteBytes("KABLOOM.DAT", bytes);
  line.Type("Y ");
  EXPECT_EQ(Run(ShowScores), 0);
  EXPECT_NE(CallerText().find("\r\n " + std::string(35, 'K') + "          42        02-28-93\r\n"),
            std::string::npos);
}

TEST_F(ScoresTest, MissingFileGivesAnEmptyList) {
  line.Type("Y ");
  EXPECT_EQ(Run(ShowScores), 0);
  EXPECT_NE(CallerText().find(std::string(75, '-') + "\r\nPress any key to continue"),
            std::string::npos);
}

TEST_F(ScoresTest, ControlCharactersInAStoredNameOrDateShowAsQuestionMarks) {
  std::string evil = "EVIL\x1b[2J\x07\x7f";
  WritePlayers({Player(evil, 5, "02-28-93"), Player("DATE", 4, "\x1b[5m02-28")});
  std::string before = ReadBytes("KABLOOM.DAT");
  line.Type("y ");
  EXPECT_EQ(Run(ShowScores), 0);
  std::string text = CallerText();
  EXPECT_NE(text.find(ListRow("EVIL?[2J??", 5, "02-28-93")), std::string::npos) << text;
  EXPECT_EQ(text.find("EVIL\x1b"), std::string::npos);
  EXPECT_NE(text.find(ListRow("DATE", 4, "?[5m02-28")), std::string::npos) << text;
  EXPECT_EQ(line.Output().find("\x1b[5m02-28"), std::string::npos);
  EXPECT_EQ(ReadBytes("KABLOOM.DAT"), before);  // the stored bytes stay as they are
}

// As on a filesystem other hosts share: no file of the sort changes its name, the sorted
// records are written into the player file from a synced copy, and a copy that the mark
// says is whole is written in again by the next node that takes the lock.
class SharedSortTest : public ScoresTest {
 protected:
  void SetUp() override {
    ScoresTest::SetUp();
    TreatAllFilesystemsAsShared(true);
  }
  void TearDown() override {
    TreatAllFilesystemsAsShared(false);
    ScoresTest::TearDown();
  }
  static std::string Mark(int32_t records) {
    uint8_t bytes[4];
    EncodeInt32(records, bytes);
    return std::string(reinterpret_cast<char*>(bytes), 4);
  }
};

TEST_F(SharedSortTest, SortWritesIntoThePlayerFileAndLeavesAnEmptyCopyAndAClearedMark) {
  WritePlayers({Player("A", 500), Player("B", 900), Player("C", 500), Player("D", 0)});
  EXPECT_EQ(Run(SortPlayers), 0);
  EXPECT_EQ(Names(ReadPlayers()), (std::vector<std::string>{"B", "A", "C", "D"}));
  EXPECT_EQ(ReadBytes("KABLOOM.$$$"), "");
  EXPECT_EQ(ReadBytes("KABLOOM.SRT"), Mark(0));
}

TEST_F(SharedSortTest, TheNextLockFinishesASortKilledWhileWritingIntoThePlayerFile) {
  std::vector<PlayerRecord> sorted = {Player("B", 900), Player("A", 500), Player("C", 500)};
  std::string copy;
  for (const PlayerRecord& record : sorted) copy += Encode(record);
  struct Case {
    std::string mark;
    bool finished;
  } cases[] = {{Mark(3), true}, {Mark(0), false}, {"", false}};
  for (const Case& c : cases) {
    // Half written: B over the old first record, the old A and C after it (C doubled).
    WritePlayers({Player("B", 900), Player("C", 500), Player("C", 500)});
    std::string half = ReadBytes("KABLOOM.DAT");
    WriteBytes("KABLOOM.$$$", copy);
    WriteBytes("KABLOOM.SRT", c.mark);
    EXPECT_EQ(Run([] { GameLock lock; }), 0);
    EXPECT_EQ(ReadBytes("KABLOOM.DAT"), c.finished ? copy : half);
    if (c.finished) {
      EXPECT_EQ(ReadBytes("KABLOOM.SRT"), Mark(0));
    }
  }
}
