#include "game/player_file.h"

#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "door/console/writer.h"
#include "game/scores.h"
#include "game_fixture.h"

class PlayerFileTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    DoorInfo.UserName = "JOHN SMITH";
  }
};

TEST_F(PlayerFileTest, RecordLayoutIsByteExact) {
  PlayerRecord record = Player("ZED", -2, "02-28-93", 0x1234);
  record.Reserved1[2] = 0xAB;
  record.Reserved2 = 0xCD;
  std::string bytes = Encode(record);
  std::string expected;
  expected += '\x03';
  expected += "ZED" + std::string(32, '\0');
  expected += '\x08';
  expected += "02-28-93" + std::string(10, '\0');
  expected += std::string("\xFE\xFF\xFF\xFF", 4);
  expected += std::string("\x34\x12", 2);
  expected += std::string("\0\0\xAB\0", 4);
  expected += '\xCD';
  EXPECT_EQ(bytes, expected);
  PlayerRecord back;
  DecodePlayer(reinterpret_cast<const uint8_t*>(bytes.data()), &back);
  EXPECT_EQ(Encode(back), bytes);
}

TEST_F(PlayerFileTest, DamagedLengthBytesReadOnlyTheirField) {
  std::string bytes = Encode(Player(std::string(35, 'A'), 900));
  bytes[0] = static_cast<char>(200);
  bytes[36] = static_cast<char>(200);
  PlayerRecord record;
  DecodePlayer(reinterpret_cast<const uint8_t*>(bytes.data()), &record);
  EXPECT_EQ(record.Name, std::string(35, 'A'));
  EXPECT_EQ(record.LastPlayed, std::string("02-28-93") + std::string(10, '\0'));
  EXPECT_EQ(record.Score, 900);

  // The caller whose name fills the field finds the record, and a save mends the lengths.
  WriteBytes("KABLOOM.DAT", bytes);
  DoorInfo.UserName = std::string(35, 'A');
  line.Type(" ");
  EXPECT_EQ(Run([] {
              LoadPlayer();
              RunState.MonthlyScore += 25;
              SavePlayer();
            }),
            0);
  EXPECT_EQ(CallerText().find("Greetings"), std::string::npos);
  std::string saved = ReadBytes("KABLOOM.DAT");
  ASSERT_EQ(saved.size(), 66u);
  EXPECT_EQ(saved[0], 35);
  EXPECT_EQ(saved[36], 8);
  EXPECT_EQ(ReadPlayers()[0].Score, 925);
}

TEST_F(PlayerFileTest, NewCallerIsGreetedAndAppendedAfterTheWholeRecords) {
  // 200 bytes: three records and two stray bytes, which the new record overwrites.
  WritePlayers({Player("A", 1), Player("B", 2), Player("C", 3)});
  WriteBytes("KABLOOM.DAT", ReadBytes("KABLOOM.DAT") + "zz");
  RunState.MonthlyScore = 77;
  EXPECT_EQ(Run(LoadPlayer), 0);
  EXPECT_NE(CallerText().find("\r\nGreetings new player!\r\n\r\n"), std::string::npos);
  EXPECT_EQ(ReadBytes("KABLOOM.DAT").size(), 4u * 66);
  std::vector<PlayerRecord> players = ReadPlayers();
  EXPECT_EQ(Names(players), (std::vector<std::string>{"A", "B", "C", "JOHN SMITH"}));
  EXPECT_EQ(Encode(players[3]), Encode(Player("JOHN SMITH", 0, "02-28-93", 0)));
  EXPECT_EQ(RunState.MonthlyScore, 0);
  EXPECT_EQ(RunState.GamesToday, 0);
  EXPECT_TRUE(RunState.PlayerLoaded);
}

TEST_F(PlayerFileTest, MissingFileIsCreated) {
  EXPECT_EQ(Run(LoadPlayer), 0);
  EXPECT_EQ(Names(ReadPlayers()), std::vector<std::string>{"JOHN SMITH"});
}

TEST_F(PlayerFileTest, FirstMatchWinsAndAnEarlierDayStartsAtZeroGames) {
  PlayerRecord old = Player("JOHN SMITH", 1200, "02-27-93", 3);
  old.Reserved1[0] = 9;
  WritePlayers({Player("ANN", 5), old, Player("JOHN SMITH", 1, "02-28-93", 1)});
  RunState.MaxGamesPerDay = 3;
  EXPECT_EQ(Run(LoadPlayer), 0);
  EXPECT_EQ(RunState.MonthlyScore, 1200);
  EXPECT_EQ(RunState.GamesToday, 0);
  PlayerRecord written = old;
  written.GamesPlayed = 0;  // the old date stays until the next save
  EXPECT_EQ(Encode(ReadPlayers()[1]), Encode(written));
  EXPECT_EQ(CallerText().find("Greetings"), std::string::npos);
}

TEST_F(PlayerFileTest, SaveWritesTheCallersValuesAndKeepsTheReservedBytes) {
  PlayerRecord mine = Player("JOHN SMITH", 100, "02-27-93", 4);
  mine.Reserved1[3] = 0x5A;
  mine.Reserved2 = 0x77;
  WritePlayers({Player("ANN", 5), mine});
  EXPECT_EQ(Run([] {
              LoadPlayer();
              RunState.GamesToday = 2;
              RunState.MonthlyScore = 725;
              SavePlayer();
            }),
            0);
  PlayerRecord expected = mine;
  expected.Score = 725;
  expected.GamesPlayed = 2;
  expected.LastPlayed = "02-28-93";
  EXPECT_EQ(Encode(ReadPlayers()[1]), Encode(expected));
  EXPECT_EQ(Encode(ReadPlayers()[0]), Encode(Player("ANN", 5)));
}

TEST_F(PlayerFileTest, SaveWritesNothingBeforeTheLoadOrWithoutFileOrRecord) {
  WritePlayers({Player("JOHN SMITH", 4000, "02-28-93", 2)});
  std::string before = ReadBytes("KABLOOM.DAT");
  EXPECT_EQ(Run(SavePlayer), 0);  // the run's zeros are not the caller's standing
  EXPECT_EQ(ReadBytes("KABLOOM.DAT"), before);

  EXPECT_EQ(Run(LoadPlayer), 0);
  std::filesystem::remove(FilePath("KABLOOM.DAT"));
  EXPECT_EQ(Run(SavePlayer), 0);  // another node's monthly reset removed the file
  EXPECT_FALSE(Exists("KABLOOM.DAT"));

  WritePlayers({Player("ANN", 5)});
  before = ReadBytes("KABLOOM.DAT");
  EXPECT_EQ(Run(SavePlayer), 0);
  EXPECT_EQ(ReadBytes("KABLOOM.DAT"), before);
}

TEST_F(PlayerFileTest, DailyLimitAtLoadEndsWithCodeOneAndKeepsTheRecord) {
  WritePlayers({Player("JOHN SMITH", 700, "02-28-93", 3)});
  RunState.MaxGamesPerDay = 3;
  line.Type("x");
  EXPECT_EQ(Run(LoadPlayer), 1);
  std::string rub_out;
  for (int i = 0; i < 25; ++i) rub_out += "\b \b";
  EXPECT_EQ(CallerText(),
            "\r\nThe maximum number of games you may play per day is 3.\r\n"
            "You have already played this amount.  Please come back\r\n"
            "again tomorrow!\r\n\r\n"
            "Press any key to continue" +
                rub_out);
  EXPECT_EQ(Encode(ReadPlayers()[0]), Encode(Player("JOHN SMITH", 700, "02-28-93", 3)));
}

// Several nodes at once on one player file: each process loads and saves its own caller many
// times and sorts now and then; two of them play the same caller. Nothing may be lost.
TEST_F(PlayerFileTest, NodesWorkingAtOnceLoseNoRecordAndNoUpdate) {
  constexpr int kNodes = 6;
  constexpr int kRounds = 40;
  const char* names[kNodes] = {"NODE A", "NODE B", "NODE C", "NODE D", "SHARED", "SHARED"};
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Waits for the others' lock on the real clock: on the virtual one every back-off would
      // move time on at once, and a busy machine would run the caller's time out.
      SetClock(nullptr);
      DoorInfo.UserName = names[node];
      int code = Run([&] {
        LoadPlayer();
        for (int round = 0; round < kRounds; ++round) {
          RunState.MonthlyScore += 10 + node;
          ++RunState.GamesToday;
          SavePlayer();
          if (round % 7 == node % 7) SortPlayers();
        }
      });
      _exit(code);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::vector<PlayerRecord> players = ReadPlayers();
  EXPECT_EQ(ReadBytes("KABLOOM.DAT").size(), players.size() * 66);
  std::map<std::string, PlayerRecord> by_name;
  for (const PlayerRecord& record : players) {
    EXPECT_TRUE(by_name.emplace(record.Name, record).second) << record.Name << " twice";
  }
  ASSERT_EQ(by_name.size(), 5u);
  for (int node = 0; node < 4; ++node) {
    EXPECT_EQ(by_name[names[node]].Score, kRounds * (10 + node)) << names[node];
    EXPECT_EQ(by_name[names[node]].GamesPlayed, kRounds) << names[node];
  }
  EXPECT_EQ(by_name["SHARED"].Score, kRounds * (14 + 15));
  EXPECT_EQ(by_name["SHARED"].GamesPlayed, 2 * kRounds);
}

// Past the first block of records read at once; a longer, prefixed or other name of the same
// length never matches.
TEST_F(PlayerFileTest, CallerFarIntoTheFileIsFoundAndUpdatedInPlace) {
  std::vector<PlayerRecord> players;
  for (int n = 0; n < 2500; ++n) players.push_back(Player("CALLER " + std::to_string(n), n));
  players[1800] = Player("JOHN SMITHS", 4);
  players[1801] = Player("JOHN SMIT", 5);
  players[1802] = Player("XOHN SMITH", 6);  // the same length and last eight bytes
  players[1803] = Player("JOHN SMITX", 7);
  players[2100] = Player("JOHN SMITH", 700, "02-28-93", 2);
  players[2400] = Player("JOHN SMITH", 9, "02-28-93", 1);
  WritePlayers(players);
  EXPECT_EQ(Run(LoadPlayer), 0);
  EXPECT_EQ(RunState.MonthlyScore, 700);
  EXPECT_EQ(RunState.GamesToday, 2);
  RunState.MonthlyScore += 50;
  EXPECT_EQ(Run(SavePlayer), 0);
  std::vector<PlayerRecord> after = ReadPlayers();
  ASSERT_EQ(after.size(), players.size());
  EXPECT_EQ(after[2100].Score, 750);
  EXPECT_EQ(Encode(after[2400]), Encode(players[2400]));
  EXPECT_EQ(Encode(after[1800]), Encode(players[1800]));
}
