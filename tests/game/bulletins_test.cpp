#include "game/bulletins.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "door/console/writer.h"
#include "game/format.h"
#include "game/program.h"
#include "game/run_state.h"
#include "game_fixture.h"
#include "platform/files.h"

class BulletinsTest : public GameTest {
 protected:
  // Title key, instructions declined, the game quit, no other game, the scores and a key.
  static constexpr const char* kRunWithScores = " \rQYNY ";

  void WriteThisMonth(const std::vector<PlayerRecord>& players) {
    WriteBytes("KABLOOM.DTE", std::string("\x02\0", 2));
    WritePlayers(players);
  }
  // The file's identity: a rename over it gives a new one.
  ino_t Inode(const std::string& name) const {
    struct stat st {};
    return stat(FilePath(name).c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // The score list as the caller was shown it, from its title to its last row.
  std::string ShownList() const {
    std::string text = CallerText();
    size_t start = text.find(std::string(26, ' ') + "Kabloom Top 20 Scores");
    size_t end = text.find("Press any key to continue", start);
    return start == std::string::npos ? "" : text.substr(start, end - start);
  }
  static std::string Row(const std::string& name, int32_t score, const std::string& date) {
    return " " + PadRight(name, 35) + FormatNumber(score, 12) + std::string(8, ' ') + date + "\r\n";
  }
  static std::string Heading() {
    return std::string(26, ' ') + "Kabloom Top 20 Scores\r\n\r\n" +
           " Player Name                       Monthly Score        Last Played\r\n" +
           std::string(75, '-') + "\r\n";
  }
  // "P" and the number, appended: GCC 12 warns falsely of overlap on "P" + std::to_string(n).
  static std::string Numbered(int n) {
    std::string name = "P";
    return name += std::to_string(n);
  }
  static std::string Ascii(std::string text) {
    for (char& c : text)
      if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    return text;
  }
};

// Both bulletins show what the caller's score list showed: names with control characters as
// "?", the ASCII one with PC characters as "?" too, the ANSI one in the list's colours.
TEST_F(BulletinsTest, ARunLeavesBothBulletinsShowingTheScoreList) {
  WriteThisMonth({Player("ANN", 900, "02-27-93"), Player("Z\x89\x45 \x1b[2J", 300, "02-26-93"),
                  Player("BOB", 0, "02-25-93")});
  line.Type(kRunWithScores);
  EXPECT_EQ(RunProgram(), 0);
  std::string shown = ShownList();
  ASSERT_NE(shown.find(Row("JOHN SMITH", 0, "02-28-93")), std::string::npos) << CallerText();
  ASSERT_NE(shown.find("Z\x89\x45 ?[2J"), std::string::npos);

  EXPECT_EQ(ReadBytes("KABLBULL.ASC"), Ascii(shown));
  std::string ansi = ReadBytes("KABLBULL.ANS");
  EXPECT_EQ(WithoutEscapes(ansi), shown);
  EXPECT_EQ(ansi.rfind(ColorSequence(0, 14, 0), 0), 0u) << ansi;
  EXPECT_TRUE(EndsWith(ansi, "\r\n\x1b[0m")) << ansi;
  EXPECT_NE(ansi.find(ColorSequence(0, 11, 0) + " " + PadRight("ANN", 35) +
                      ColorSequence(0, 12, 0) + FormatNumber(900, 12) + std::string(8, ' ') +
                      ColorSequence(0, 14, 0) + "02-27-93\r\n"),
            std::string::npos)
      << ansi;
  EXPECT_FALSE(Exists("KABLBULL.AN$"));
  EXPECT_FALSE(Exists("KABLBULL.AS$"));
}

// The month's top 20 by score, equal scores in file order, whatever order the file is in.
TEST_F(BulletinsTest, TheTopTwentyByScore) {
  std::vector<PlayerRecord> players;
  for (int n = 0; n < 25; ++n) players.push_back(Player(Numbered(n), (n % 5) * 100));
  WriteThisMonth(players);
  EXPECT_EQ(Run(WriteBulletins), 0);
  std::string expected = Heading();
  for (int score = 400; score >= 0; score -= 100)
    for (int n = 0; n < 25; ++n)
      if ((n % 5) * 100 == score && Count(expected, "02-28-93") < 20)
        expected += Row(Numbered(n), score, "02-28-93");
  EXPECT_EQ(ReadBytes("KABLBULL.ASC"), expected);
  EXPECT_EQ(WithoutEscapes(ReadBytes("KABLBULL.ANS")), expected);

  std::filesystem::remove(FilePath("KABLOOM.DAT"));
  EXPECT_EQ(Run(WriteBulletins), 0);
  EXPECT_EQ(ReadBytes("KABLBULL.ASC"), Heading());  // a month not yet begun: nobody listed
}

// A run that leaves the list as it was rewrites nothing; one that changes it (a new player's
// first record, a score) renames new bulletins over the old ones.
TEST_F(BulletinsTest, RewrittenOnlyWhenTheListChanged) {
  WriteThisMonth({Player("ANN", 900, "02-27-93"), Player("JOHN SMITH", 50, "02-28-93")});
  EXPECT_EQ(Run(WriteBulletins), 0);
  ino_t ansi = Inode("KABLBULL.ANS"), ascii = Inode("KABLBULL.ASC");
  ASSERT_NE(ansi, 0u);

  line.Type(kRunWithScores);  // the caller plays again today and wins nothing
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(Inode("KABLBULL.ANS"), ansi);
  EXPECT_EQ(Inode("KABLBULL.ASC"), ascii);

  FreshRun();
  DoorInfo.UserName = "New Caller";
  line.Type(kRunWithScores);
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_NE(Inode("KABLBULL.ANS"), ansi);
  EXPECT_NE(Inode("KABLBULL.ASC"), ascii);
  EXPECT_NE(ReadBytes("KABLBULL.ASC").find(Row("NEW CALLER", 0, "02-28-93")), std::string::npos);
  EXPECT_EQ(ReadBytes("KABLBULL.ASC"), Ascii(ShownList()));
}

// A door that ended before the caller's record was read leaves the bulletins alone.
TEST_F(BulletinsTest, NoBulletinsBeforeThePlayerWasLoaded) {
  WriteThisMonth({Player("ANN", 900, "02-27-93")});
  EXPECT_EQ(Run(CloseGameFiles), 0);
  EXPECT_FALSE(Exists("KABLBULL.ANS"));
  EXPECT_FALSE(Exists("KABLBULL.ASC"));
}

// A disk that refuses the bulletin (a file size limit stands in for it, as a full disk it
// takes the player file but no bulletin): the run ends as usual for the caller with the game
// saved, the failure is logged with its cause, the exit code is the write error's 101, the old
// bulletins stay and no temporary is left. On a filesystem that other hosts share the bulletin
// is written in place: what goes past the old one's end first, and only once that is on the
// disk the rest over the old one.
TEST_F(BulletinsTest, ABulletinTheDiskRefusesIsLoggedAndLeavesTheOldOne) {
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "local");
    FreshRun();
    std::vector<PlayerRecord> players;
    for (int n = 0; n < 7; ++n) players.push_back(Player(Numbered(n), n * 100, "02-27-93"));
    WriteThisMonth(players);
    WriteBytes("KABLBULL.ANS", "old ANSI");
    WriteBytes("KABLBULL.ASC", "old ASCII");
    std::filesystem::remove(FilePath("KABL01.LOG"));
    line.Type(kRunWithScores);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 600;
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    TreatAllFilesystemsAsShared(shared);
    setrlimit(RLIMIT_FSIZE, &small);
    int code = RunProgram();
    setrlimit(RLIMIT_FSIZE, &before);
    TreatAllFilesystemsAsShared(false);
    signal(SIGXFSZ, old_handler);

    EXPECT_EQ(code, 101);
    EXPECT_NE(CallerText().find("Returning to KABLOOM TEST BBS"), std::string::npos)
        << CallerText();
    EXPECT_EQ(ReadPlayers().size(), 8u);
    EXPECT_EQ(ReadBytes("KABLBULL.ANS"), "old ANSI");
    EXPECT_EQ(ReadBytes("KABLBULL.ASC"), "old ASCII");
    EXPECT_FALSE(Exists("KABLBULL.AN$"));
    EXPECT_FALSE(Exists("KABLBULL.AS$"));
    std::string cause = "Cannot write " + FilePath(shared ? "KABLBULL.ANS" : "KABLBULL.AN$");
    std::string log = ReadBytes("KABL01.LOG");
    EXPECT_NE(
        log.find(" > I/O ERROR : Disk write error\r\n > " + cause + ": File too large\r\n\r\n"),
        std::string::npos)
        << log;
    EXPECT_FALSE(Exists("KABL01.ERR"));
  }
}
