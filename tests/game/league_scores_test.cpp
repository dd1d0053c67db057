// The door's league list: offered only on a board with a league, in the score list's colours,
// this board's players as they stand now; damaged league files never end or garble the run.
#include "door/console/writer.h"
#include "game/format.h"
#include "game/league_list.h"
#include "game_fixture.h"
#include "platform/clock.h"

class LeagueScoresTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    DoorInfo.UserName = "JOHN SMITH";
    DoorInfo.ShortName = "KABL";
    WritePlayers({Player("ANNE", 800), Player("JOHN SMITH", 100)});
  }
  void WriteSettings() const {
    WriteBytes("kabloom-league.ini",
               "[league]\nname = Test League\nid = T\naddress = 1:2/3\nboard = The Cave\n"
               "hub = 1:2/1\n");
  }
  // The Den's players of this month (the test clock's) in the league's table.
  void WriteTable(const std::vector<LeaguePlayer>& players) const {
    LeagueStandings table;
    MergeStandings(&table, {{1, 2, 4}, "The Den", CurrentMonth(), 1, 0, players}, CurrentMonth());
    WriteBytes("KABLLEAG.DAT", EncodeStandings(table));
  }
  std::string ErrorLog() const { return ReadBytes("KABL01.ERR"); }
};

TEST_F(LeagueScoresTest, WithoutALeagueNothingIsSent) {
  line.TakeOutput();
  EXPECT_EQ(Run(ShowLeagueScores), 0);
  EXPECT_EQ(line.Output(), "");
}

TEST_F(LeagueScoresTest, BrokenSettingsAreLoggedAndNothingIsSent) {
  WriteBytes("kabloom-league.ini", "[league]\nname = L\nid = not an id\n");
  line.TakeOutput();
  EXPECT_EQ(Run(ShowLeagueScores), 0);
  EXPECT_EQ(line.Output(), "");
  EXPECT_NE(ErrorLog().find("kabloom-league.ini: line 3: id must be"), std::string::npos)
      << ErrorLog();
}

TEST_F(LeagueScoresTest, NoMeansNoList) {
  WriteSettings();
  line.TakeOutput();
  line.Type("n");
  EXPECT_EQ(Run(ShowLeagueScores), 0);
  EXPECT_EQ(CallerText(), "View league scores? [Y,n]: N\r\n");
}

TEST_F(LeagueScoresTest, TheListInTheScoreListsColours) {
  WriteSettings();
  WriteTable({{"DORA", 2, 700, "02-27-93"}});
  line.TakeOutput();
  line.Type("\r ");
  EXPECT_EQ(Run(ShowLeagueScores), 0);
  std::string sent = line.Output();
  std::string dora = ColorSequence(0, 11, 0) + " " + PadRight("DORA", 35) + " " +
                     PadRight("The Den", 16) + ColorSequence(0, 12, 0) + FormatNumber(700, 10) +
                     "  " + ColorSequence(0, 14, 0) + "02-27-93\r\n";
  EXPECT_NE(sent.find(dora), std::string::npos) << sent;
  std::string text = CallerText();
  size_t anne = text.find(" ANNE "), den = text.find(" DORA "), john = text.find(" JOHN SMITH ");
  ASSERT_NE(john, std::string::npos) << text;
  EXPECT_LT(anne, den);
  EXPECT_LT(den, john);
  EXPECT_NE(text.find("The Cave"), std::string::npos);
  EXPECT_NE(text.find("Test League Top 20"), std::string::npos);
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(LeagueScoresTest, ADamagedTableShowsThisBoardAloneAndIsLogged) {
  WriteSettings();
  WriteBytes("KABLLEAG.DAT", "kabloom-standings 1\nboard 1:2/4 1993-02 1 0 1 The Den\n");
  line.TakeOutput();
  line.Type("\r ");
  EXPECT_EQ(Run(ShowLeagueScores), 0);
  std::string text = CallerText();
  EXPECT_NE(text.find(" ANNE "), std::string::npos) << text;
  EXPECT_EQ(text.find("The Den"), std::string::npos);
  EXPECT_NE(ErrorLog().find("KABLLEAG.DAT: line 3"), std::string::npos) << ErrorLog();
}
