#include "game/program.h"

#include "door/bbs/termination.h"
#include "door/console/status.h"
#include "game/board.h"
#include "game/format.h"
#include "game_fixture.h"

class ProgramTest : public GameTest {
 protected:
  // Title key, instructions declined.
  static constexpr const char* kStart = " \r";
  // Quit the game under way.
  static constexpr const char* kQuit = "QY";
  // Players of this month: the stamp says the month was reset already.
  void WriteThisMonth(const std::vector<PlayerRecord>& players) {
    WriteBytes("KABLOOM.DTE", std::string("\x02\0", 2));
    WritePlayers(players);
  }
};

TEST_F(ProgramTest, OneGameThenNoMoreEndsNormally) {
  line.Type(std::string(kStart) + kQuit + "N" + "N");
  EXPECT_EQ(RunProgram(), 0);
  std::string text = CallerText();
  EXPECT_NE(text.find("Greetings new player!"), std::string::npos);
  EXPECT_NE(text.find("  " + std::to_string(GameState.MineCount) + " mines have been planted!"),
            std::string::npos);
  EXPECT_NE(text.find(" Play another game? [Y,n]: N"), std::string::npos);
  EXPECT_NE(text.find("View scores? [Y,n]: N\r\n"), std::string::npos);
  EXPECT_TRUE(EndsWith(text, "\r\nReturning to KABLOOM TEST BBS\r\n"));
  EXPECT_EQ(Count(text, "mines have been planted!"), 1);
  // The sysop alone sees the files being closed.
  EXPECT_TRUE(ScreenShows("\xFE Closing game files"));
  EXPECT_EQ(line.Output().find("Closing game files"), std::string::npos);
  EXPECT_FALSE(StatusLineOn);
  EXPECT_EQ(Encode(ReadPlayers().at(0)), Encode(Player("JOHN SMITH", 0, "02-28-93", 1)));
  EXPECT_EQ(ReadBytes("KABLOOM.DTE"), std::string("\x02\0", 2));
  EXPECT_FALSE(Exists("KABL01.ERR"));
  EXPECT_EQ(DoorInfo.ProgramTitle, "Kabloom 2.30");
  EXPECT_EQ(DoorInfo.ShortName, "KABL");
}

TEST_F(ProgramTest, AnotherGameOnYesEnterOrLowerCase) {
  for (const char* again : {"Y", "\r", "xy"}) {
    std::filesystem::remove(FilePath("KABLOOM.DAT"));
    FreshRun();
    line.Type(std::string(kStart) + kQuit + again + kQuit + "n" + "N");
    EXPECT_EQ(RunProgram(), 0) << again;
    std::string text = CallerText();
    EXPECT_EQ(Count(text, "mines have been planted!"), 2) << again;
    EXPECT_NE(text.find(" Play another game? [Y,n]: Y"), std::string::npos) << again;
    EXPECT_EQ(ReadPlayers().at(0).GamesPlayed, 2) << again;
  }
}

TEST_F(ProgramTest, StoredNameInUpperCaseIsFoundWhateverTheDropFileSays) {
  WriteThisMonth({Player("JOHN SMITH", 1500, "02-20-93", 9)});
  DoorInfo.UserName = "jOhN sMiTh";
  line.Type(std::string(kStart) + kQuit + "N" + "N");
  EXPECT_EQ(RunProgram({"/P3"}), 0);
  EXPECT_EQ(DoorInfo.UserName, "JOHN SMITH");
  EXPECT_EQ(CallerText().find("Greetings"), std::string::npos);
  EXPECT_EQ(Encode(ReadPlayers().at(0)), Encode(Player("JOHN SMITH", 1500, "02-28-93", 1)));
}

TEST_F(ProgramTest, DailyLimitReachedInThePlayLoop) {
  for (const char* answer : {"Y", "N"}) {
    std::filesystem::remove(FilePath("KABLOOM.DAT"));
    FreshRun();
    line.Type(std::string(kStart) + kQuit + "Y" + kQuit + answer + " " + "N");
    EXPECT_EQ(RunProgram({"/P2"}), 0) << answer;
    std::string text = CallerText();
    EXPECT_EQ(Count(text, "mines have been planted!"), 2) << answer;
    std::string message =
        "The maximum number of games you may play per day is 2.\r\n"
        "You have already played this amount.  Please come back\r\n"
        "again tomorrow!\r\n\r\nPress any key to continue";
    size_t at = text.find(message);
    ASSERT_NE(at, std::string::npos) << answer;
    // On a clean screen with the cursor home.
    const std::string& sent = line.Output();
    size_t clear = sent.rfind("\x1b[2J\x1b[H", sent.find("The maximum number of games"));
    ASSERT_NE(clear, std::string::npos) << answer;
    EXPECT_EQ(WithoutEscapes(sent.substr(clear, sent.find("The maximum", clear) - clear)), "");
    EXPECT_NE(text.find("View scores? [Y,n]: N", at), std::string::npos) << answer;
    EXPECT_EQ(ReadPlayers().at(0).GamesPlayed, 2) << answer;
  }
}

TEST_F(ProgramTest, DailyLimitAtStartEndsWithCodeOneLoggedAndSaved) {
  WriteThisMonth({Player("JOHN SMITH", 700, "02-28-93", 3)});
  line.Type(" x");
  EXPECT_EQ(RunProgram({"/P3"}), 1);
  std::string text = CallerText();
  EXPECT_EQ(text.find("mines have been planted"), std::string::npos);
  EXPECT_NE(text.find("\r\nThe maximum number of games you may play per day is 3.\r\n"),
            std::string::npos);
  EXPECT_EQ(Encode(ReadPlayers().at(0)), Encode(Player("JOHN SMITH", 700, "02-28-93", 3)));
  EXPECT_NE(ReadBytes("KABL01.ERR").find("Carrier Lost"), std::string::npos);
  EXPECT_TRUE(ScreenShows("\xFE Closing game files"));
  EXPECT_EQ(text.find("Returning to"), std::string::npos);
}

TEST_F(ProgramTest, AsciiCallerWhoStaysAsciiEndsWithCodeEightAndNothingSaved) {
  WritePlayers({Player("JOHN SMITH", 4000, "02-27-93", 2)});
  std::string before = ReadBytes("KABLOOM.DAT");
  DoorInfo.Graphics = Ascii;
  line.Type("a");
  EXPECT_EQ(RunProgram(), 8);
  EXPECT_EQ(ReadBytes("KABLOOM.DAT"), before);
  EXPECT_FALSE(Exists("KABLOOM.DTE"));  // it ended before the monthly reset
  EXPECT_NE(ReadBytes("KABL01.ERR").find("Forced Exit via RAXIT Semaphore"), std::string::npos);
  EXPECT_TRUE(ScreenShows("\xFE Closing game files"));
}

TEST_F(ProgramTest, AsciiCallerChoosingMonoPlaysWithoutAKeyPrompt) {
  DoorInfo.Graphics = Ascii;
  line.Type(std::string("M") + "\r" + kQuit + "N" + "N");
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(DoorInfo.Graphics, Mono);
  EXPECT_EQ(CallerText().find("Make sure your NUM LOCK"), std::string::npos);
  EXPECT_EQ(ReadPlayers().at(0).GamesPlayed, 1);
}

TEST_F(ProgramTest, OpeningScreenWaitsForAKeyAndNoStatusLineWithS) {
  WriteBytes("KABLOPEN.ANS", "WELCOME TO THE MINEFIELD\r\n");
  line.Type(std::string(" ") + "k" + "\r" + kQuit + "N" + "N");
  EXPECT_EQ(RunProgram({"/S"}), 0);
  std::string text = CallerText();
  EXPECT_NE(text.find("WELCOME TO THE MINEFIELD"), std::string::npos);
  EXPECT_EQ(ReadPlayers().at(0).GamesPlayed, 1);
  EXPECT_TRUE(RunState.NoStatusLine);
  // Without the status line too the clears reach an ANSI caller as ESC [2J and a cursor home,
  // never as form feeds.
  EXPECT_NE(line.Output().find("\x1b[2J\x1b[H"), std::string::npos);
  EXPECT_EQ(line.Output().find('\f'), std::string::npos);
}

TEST_F(ProgramTest, NextStartResetsTheMonthAndNamesLastMonthsBest) {
  WriteBytes("KABLOOM.DTE", std::string("\x01\0", 2));
  WritePlayers({Player("ZED", 3650), Player("JOHN SMITH", 900, "02-27-93", 4)});
  line.Type(std::string(kStart) + kQuit + "N" + "N");
  EXPECT_EQ(RunProgram(), 0);
  std::string text = CallerText();
  size_t reset = text.find("Initializing new month...");
  ASSERT_NE(reset, std::string::npos);
  EXPECT_LT(reset, text.find("Greetings new player!"));
  EXPECT_EQ(Names(ReadPlayers()), std::vector<std::string>{"JOHN SMITH"});
  EXPECT_EQ(ReadPlayers()[0].Score, 0);
  EXPECT_EQ(ReadBytes("KABLOOM.HSC").substr(0, 4), std::string("\x03ZED", 4));
}

TEST_F(ProgramTest, EndWithCtsTimeoutSavesNothingAndSaysWhereTheCallerReturns) {
  WriteThisMonth({Player("JOHN SMITH", 100, "02-28-93", 0)});
  std::string before = ReadBytes("KABLOOM.DAT");
  RunState.PlayerLoaded = true;
  EXPECT_EQ(Run([] {
              StartProgram(0, nullptr);
              Terminate(CtsTimeout);
            }),
            7);
  EXPECT_EQ(ReadBytes("KABLOOM.DAT"), before);
  EXPECT_FALSE(ScreenShows("Closing game files"));
  EXPECT_NE(CallerText().find("\r\nReturning to KABLOOM TEST BBS\r\n"), std::string::npos);
}

TEST_F(ProgramTest, LostCarrierMidGameSavesTheGameAlreadyCounted) {
  line.Type(std::string(kStart) + "R");
  line.DropCarrierWhenInputEmpty(true);
  EXPECT_EQ(RunProgram(), 1);
  EXPECT_EQ(Encode(ReadPlayers().at(0)), Encode(Player("JOHN SMITH", 0, "02-28-93", 1)));
}

// The mines follow from the time of day at which a game starts, and virtual time runs the same
// way for the same keys: a first run finds a start with a 3-mine layout, a second one plays it.
class WonGameTest : public ProgramTest {
 protected:
  void StartAt(int second) {
    FreshRun();
    WriteThisMonth({Player("ANN", 600, "02-27-93", 1)});
    clock.Set(1993, 2, 28, 21, 5, second);
  }
  // A shortest way to the goal (five moves, each one column to the right) that avoids the mines.
  static std::string SafePath() {
    for (int flat = 0; flat < 5; ++flat) {
      std::string keys;
      Square at{1, 1};
      bool safe = true;
      for (int step = 0; step < 5; ++step) {
        keys += step == flat ? '6' : '3';
        at.x = static_cast<int16_t>(at.x + 1);
        if (step != flat) at.y = static_cast<int16_t>(at.y + 1);
        safe = safe && !IsMine(at.x, at.y);
      }
      if (safe) return keys;
    }
    return "";
  }
};

TEST_F(WonGameTest, ShortestWinWithThreeMinesScores625AndTopsTheSortedList) {
  int second = 0;
  std::string path;
  for (; second < 60 && path.empty(); ++second) {
    StartAt(second);
    line.Type(std::string(kStart) + kQuit + "N" + "N");
    ASSERT_EQ(RunProgram(), 0);
    if (GameState.MineCount == 3) path = SafePath();
  }
  ASSERT_FALSE(path.empty()) << "no start with a 3-mine layout and a free shortest path";
  Square mines[3] = {GameState.MineTable[0], GameState.MineTable[1], GameState.MineTable[2]};

  StartAt(second - 1);
  line.Type(std::string(kStart) + path + "N" + "Y" + " ");
  ASSERT_EQ(RunProgram(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(GameState.MineTable[i], mines[i]) << "same layout";
  std::string text = CallerText();
  EXPECT_NE(text.find(" You made it! "), std::string::npos);
  EXPECT_TRUE(RunState.ScoresChanged);
  EXPECT_EQ(RunState.MonthlyScore, 625);
  EXPECT_NE(text.find("*Sorting*"), std::string::npos);
  std::vector<PlayerRecord> players = ReadPlayers();
  EXPECT_EQ(Names(players), (std::vector<std::string>{"JOHN SMITH", "ANN"}));
  EXPECT_EQ(Encode(players.at(0)), Encode(Player("JOHN SMITH", 625, "02-28-93", 1)));
  EXPECT_NE(text.find("\r\n " + PadRight("JOHN SMITH", 35) + "         625        02-28-93\r\n " +
                      PadRight("ANN", 35) + "         600        02-27-93\r\n"),
            std::string::npos);
}
