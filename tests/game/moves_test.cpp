// One game through PlayGame on a known layout: the keys, the outcomes, the score boxes and
// the bytes the caller receives.
#include "game/moves.h"

#include <fstream>
#include <set>
#include <vector>

#include "door/door_info.h"
#include "game/board.h"
#include "game/game_fixture.h"
#include "game/player_file.h"
#include "game/program.h"
#include "game/run_state.h"
#include "support/temp_dir.h"

namespace {

// How every message begins: the line blanked, the cursor back at its start.
const std::string kMessageStart = std::string(58, ' ') + "\x1b[1;20H";

// Mines off the shortest walk 3, 3, 3, 3, 6 from the start to the goal.
const std::initializer_list<Square> kLayout = {{3, 1}, {1, 4}, {5, 2}};

class MovesTest : public ColorGameTest {
 protected:
  // A new game whose mines lie on the given squares.
  void StartGame(std::initializer_list<Square> mines) {
    NewGame();
    for (Square& entry : GameState.MineTable) entry = Square{0, 0};
    int i = 0;
    for (const Square& mine : mines) GameState.MineTable[i++] = mine;
    GameState.MineCount = static_cast<int16_t>(mines.size());
    GameState.StepValue = 25 * (GameState.MineCount - 2);
    line.TakeOutput();
  }
  // Plays the game to its end on the typed keys; returns what the caller received.
  std::string Play(const std::string& keys) {
    line.Type(keys);
    int64_t start = clock.NowMs();
    EXPECT_EQ(Run(PlayGame), 0);
    elapsed = clock.NowMs() - start;
    return line.TakeOutput();
  }
  // The pauses a game without a mine implies: 500 ms per banner, each ending in the visited
  // mark, 1000 more for a false alarm, 1500 for showing the mines.
  static int64_t PausesIn(const std::string& out) {
    return 500 * Count(out, "    X    ") + 1000 * Count(out, " KIDDING ") +
           1500 * Count(out, " Here is where the mines were planted");
  }
  uint8_t Attr(int row, int column) const { return Cell(row, column).Attr; }

  int64_t elapsed = 0;
};

struct ReadMoveCase {
  Square At;
  std::string Typed;
  char Expected;
};

TEST_F(MovesTest, ReadMoveIgnoresMovesOffTheBoardAndOtherKeysSilently) {
  const std::vector<ReadMoveCase> cases = {
      {{1, 1},
       "78941"
       "5x\x1b"
       "6",
       '6'},
      {{1, 1}, "2", '2'},
      {{1, 1}, "3", '3'},
      {{6, 1},
       "78963"
       "4",
       '4'},
      {{6, 5},
       "69321"
       "7",
       '7'},
      {{1, 5},
       "74123"
       "9",
       '9'},
      {{3, 3}, "50 q", 'Q'},
      {{3, 3}, "r", 'R'},
  };
  for (const ReadMoveCase& c : cases) {
    GameState.PlayerSquare = c.At;
    line.Type(c.Typed);
    EXPECT_EQ(ReadMove(), c.Expected) << c.At.x << "," << c.At.y << " " << c.Typed;
    EXPECT_FALSE(line.CharWaiting());
    EXPECT_EQ(line.TakeOutput(), "");
  }
}

TEST_F(MovesTest, AMoveRubsOutTheMarkerDrawsItOnTheNewSquareAndScores) {
  StartGame(kLayout);
  std::string out = Play("6QY");
  // Erase at (4, 24) in black on grey, marker at (4, 34), then the points box in white on blue.
  EXPECT_NE(out.find("\x1b[4;24H\x1b[0;0;30;47m \x1b[4;34HX\x1b[19;5H\x1b[0;1;37;44m     525"
                     "\x1b[4;30H\x1b[0;1;33;40m"),
            std::string::npos);
  EXPECT_EQ(GameState.GamePoints, 525);
  EXPECT_EQ(GameState.VisitedCount, 1);
  EXPECT_EQ(GameState.VisitedSquares[0], (Square{2, 1}));
}

TEST_F(MovesTest, EdgeKeysAtTheStartAreIgnoredWithoutANewTaunt) {
  StartGame(kLayout);
  std::string out = Play("78941QY");
  size_t quit = out.find(" Do you really want to quit? [Y,n]: ");
  ASSERT_NE(quit, std::string::npos);
  EXPECT_EQ(Count(out.substr(0, quit), kMessageStart), 2);  // one taunt, then the question
  EXPECT_EQ(GameState.PlayerSquare, (Square{1, 1}));
  EXPECT_EQ(GameState.GamePoints, 500);
}

TEST_F(MovesTest, RedrawAtTheStartShowsTheBoardAgainAndEarnsNothing) {
  StartGame(kLayout);
  RunState.MonthlyScore = 1234;
  std::string out = Play("RQY");
  std::ifstream board(DoorInfo.ProgramDir + "KABL.ANS", std::ios::binary);
  std::string first_line;
  std::getline(board, first_line);
  size_t drawn = out.find(first_line);
  ASSERT_NE(drawn, std::string::npos);
  size_t boxes = out.find("\x1b[15;5H\x1b[0;1;37;44m    1234\x1b[17;5H      25\x1b[19;5H     500");
  size_t before = out.find(" You've been here before!");
  size_t banner = out.find("\x1b[4;20H", before);
  EXPECT_LT(drawn, out.find("\x1b[4;24H\x1b[0;0;30;47mX", drawn));
  EXPECT_LT(drawn, boxes);
  EXPECT_LT(boxes, before);
  EXPECT_NE(banner, std::string::npos);
  EXPECT_EQ(GameState.GamePoints, 500);
  EXPECT_EQ(GameState.VisitedCount, 0);
  EXPECT_NE(Row(2).find("START"), std::string::npos);  // the board screen is on the sysop's side
}

TEST_F(MovesTest, QuitAnsweredNoStaysAndCountsAsARevisit) {
  StartGame(kLayout);
  std::string out = Play("QNQY");
  size_t no = out.find(" Do you really want to quit? [Y,n]: \x1b[0;1;37;40mN");
  ASSERT_NE(no, std::string::npos);
  size_t before = out.find(" You've been here before!", no);
  EXPECT_NE(before, std::string::npos);
  EXPECT_LT(before, out.find("    X    ", before));  // with a banner and the visited mark
  EXPECT_EQ(Count(out, " Here is where the mines were planted"), 1);
  EXPECT_EQ(GameState.PlayerSquare, (Square{1, 1}));
}

TEST_F(MovesTest, QuitAnsweredYesOrEnterShowsTheMinesAndLosesThePoints) {
  for (const std::string answer : {"Y", "y", "\r"}) {
    ResetGame();
    StartGame(kLayout);
    RunState.MonthlyScore = 300;
    std::string out = Play("6Q" + answer);
    size_t shown = out.find(" Here is where the mines were planted");
    ASSERT_NE(shown, std::string::npos) << answer;
    EXPECT_NE(out.find("\x1b[4;34H\x1b[0;0;30;47mX", shown), std::string::npos);  // marker again
    for (const Square& mine : kLayout) EXPECT_EQ(Middle(mine.x, mine.y), "    M    ");
    EXPECT_EQ(RunState.MonthlyScore, 300);
    EXPECT_FALSE(RunState.ScoresChanged);
    EXPECT_EQ(Row(15).substr(4, 8), "        ") << "the monthly box is not rewritten";
    EXPECT_EQ(elapsed, PausesIn(out));
  }
}

TEST_F(MovesTest, RevisitsEarnNothingButStillShowABanner) {
  StartGame(kLayout);
  std::string out = Play("646QY");
  EXPECT_EQ(GameState.GamePoints, 525);
  EXPECT_EQ(Count(out, " You've been here before!"), 2);
  EXPECT_EQ(Count(out, "    X    "), 3);  // every step ends with the visited mark
  EXPECT_EQ(Count(out, "     525"), 1);   // the points box is written only when points come
  EXPECT_EQ(GameState.VisitedCount, 1);
}

TEST_F(MovesTest, FalseAlarmFlashesBoomThenKiddingThenWhewOnTheSameSquare) {
  for (int trial = 0; trial < 300; ++trial) {
    clock.Advance(10);
    StartGame(kLayout);
    std::string out = Play("6464646464QY");
    int alarms = Count(out, " KIDDING ");
    if (alarms == 0) continue;
    int sequences = 0;
    for (const char* square : {"\x1b[4;20H", "\x1b[4;30H"}) {
      const std::string s = square;
      sequences += Count(out, s + "  BOOM!  " + s + " KIDDING " + s + "  WHEW!  ");
    }
    EXPECT_EQ(sequences, alarms);
    EXPECT_EQ(elapsed, 10 * 500 + alarms * 1000 + 1500);
    return;
  }
  FAIL() << "no false alarm in 3000 banners";
}

TEST_F(MovesTest, BannersFollowTheirOdds) {
  StartGame(kLayout);
  for (int i = 0; i < 2020; ++i) ShowBanner();
  std::string out = line.TakeOutput();
  // Of 101 equally likely draws: 17 LUCKY, 7 SKILL, 2 false alarms, 75 plain WHEW.
  EXPECT_NEAR(Count(out, "  LUCKY  "), 340, 60);
  EXPECT_NEAR(Count(out, "  SKILL  "), 140, 40);
  EXPECT_NEAR(Count(out, " KIDDING "), 40, 22);
  EXPECT_EQ(Count(out, "  BOOM!  "), Count(out, " KIDDING "));
  EXPECT_EQ(Count(out, "  LUCKY  ") + Count(out, "  SKILL  ") + Count(out, "  WHEW!  "), 2020);
}

TEST_F(MovesTest, SteppingOnAMineExplodesWipesAndShowsAllMines) {
  StartGame({{2, 1}, {4, 2}, {3, 4}});
  RunState.MonthlyScore = 100;
  std::string out = Play("6");
  size_t blast = out.find("\x1b[4;32HB");
  size_t wipe =
      out.find("\x1b[3;30H\x1b[0;0;30;47m         \x1b[4;30H         \x1b[5;30H         ");
  size_t mine = out.find("\x1b[4;30H\x1b[0;1;31;44m    M    ");
  ASSERT_NE(blast, std::string::npos);
  EXPECT_LT(blast, wipe);
  EXPECT_LT(wipe, mine);
  EXPECT_NE(mine, std::string::npos);
  for (int row : {3, 5}) EXPECT_EQ(Attr(row, 30), 0x70);
  EXPECT_EQ(Middle(2, 1), "    M    ");
  EXPECT_EQ(Attr(4, 30), 0x1C);
  EXPECT_EQ(Middle(4, 2), "    M    ");
  EXPECT_EQ(GameState.GamePoints, 500);
  EXPECT_EQ(RunState.MonthlyScore, 100);
  EXPECT_FALSE(RunState.ScoresChanged);
  EXPECT_EQ(elapsed, 3500);
}

TEST_F(MovesTest, EveryTauntAndExplosionMessageIsShown) {
  const std::set<std::string> taunts = {" Make a move...",
                                        " Better tippy-toe now!",
                                        " Go for it, Sluggo!",
                                        " So what are you going to do?",
                                        " Hope you're good at dancing...",
                                        " What are you waiting for, a map?",
                                        " Well, don't just stand there... Move it!",
                                        " Quit crying and get moving!",
                                        " Watch out or you'll get FUBAR...",
                                        " Go head.  Make my day...",
                                        " Feeling lucky?",
                                        " So far, so good...",
                                        " Can you make it?"};
  const std::set<std::string> blasts = {" Your head has been blown off!",
                                        " Aren't those your legs over there?",
                                        " You'll never have the guts to do that again!",
                                        " You're body has exploded!",
                                        " I hope that didn't ruin your day!",
                                        " Nice going, Shrapnel Face!",
                                        " Watch those trip wires next time!",
                                        " Aren't those no arms and legs jokes about you?",
                                        " You've become instant hamburger meat!",
                                        " Where'd you go?  Oh well...",
                                        " Nice labotomy, dude!",
                                        " That was an Iraqi mine!",
                                        " Where's the beef?  Oh, there you are!",
                                        " You just got FUBAR!",
                                        " You just bought the farm!",
                                        " I said BUD light!",
                                        " Now that's what I call a hot flash!",
                                        " We lose more good players that way!"};
  std::set<std::string> seen_taunts, seen_blasts;
  for (int game = 0; game < 400 && (seen_taunts != taunts || seen_blasts != blasts); ++game) {
    clock.Advance(10);
    StartGame({{2, 1}, {4, 2}, {3, 4}});
    std::string out = Play("6");
    // Messages are yellow on black: the text runs from its colour to the next sequence.
    std::vector<std::string> texts;
    for (size_t at = out.find(kMessageStart); at != std::string::npos;
         at = out.find(kMessageStart, at + 1)) {
      size_t text = out.find('m', at + kMessageStart.size()) + 1;
      texts.push_back(out.substr(text, out.find('\x1b', text) - text));
    }
    ASSERT_EQ(texts.size(), 3u);  // taunt, explosion, the mines
    EXPECT_TRUE(taunts.count(texts[0])) << texts[0];
    EXPECT_TRUE(blasts.count(texts[1])) << texts[1];
    seen_taunts.insert(texts[0]);
    seen_blasts.insert(texts[1]);
  }
  EXPECT_EQ(seen_taunts, taunts);
  EXPECT_EQ(seen_blasts, blasts);
}

class WinTest : public MovesTest {
 protected:
  void SetUp() override {
    MovesTest::SetUp();
    DoorInfo.ProgramDir = dir.Path();
    DoorInfo.UserName = "JOHN SMITH";
    DoorInfo.StartDate = "02-28-93";
  }
  TempDir dir;
};

TEST_F(WinTest, TheShortestWalkWithThreeMinesScores625AndIsSaved) {
  ASSERT_EQ(Run(LoadPlayer), 0);
  StartGame(kLayout);
  std::string out = Play("33336");
  size_t points = out.find("\x1b[19;5H\x1b[0;1;37;44m     625");
  size_t goal_banner = out.find("\x1b[20;70H", points);
  size_t made_it = out.find(" You made it! ");
  ASSERT_NE(points, std::string::npos);
  EXPECT_LT(points, goal_banner);
  EXPECT_LT(goal_banner, made_it);
  EXPECT_LT(made_it, out.find("\x1b[15;5H\x1b[0;1;37;44m     625\x1b[19;5H       0"));
  EXPECT_EQ(RunState.MonthlyScore, 625);
  EXPECT_EQ(GameState.GamePoints, 0);
  EXPECT_TRUE(RunState.ScoresChanged);
  EXPECT_EQ(Row(15).substr(4, 8), "     625");
  EXPECT_EQ(Row(19).substr(4, 8), "       0");
  EXPECT_EQ(Middle(1, 1), std::string(9, '\xDB'));  // the victory frame
  EXPECT_EQ(Attr(4, 20), 0x84);

  std::ifstream file(dir / "KABLOOM.DAT", std::ios::binary);
  uint8_t bytes[kPlayerRecordSize];
  ASSERT_TRUE(file.read(reinterpret_cast<char*>(bytes), sizeof bytes));
  PlayerRecord saved;
  DecodePlayer(bytes, &saved);
  EXPECT_EQ(saved.Name, "JOHN SMITH");
  EXPECT_EQ(saved.Score, 625);
}

}  // namespace
