// The real program with a remote caller on a pseudo-terminal, started by a "BBS" from a node
// directory holding a DORINFO1.DEF.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStepMs = 20000;

class GameE2eTest : public ::testing::Test {
 protected:
  void Start() { ASSERT_TRUE(door_.StartOnPty()); }
  // Reads what the caller's terminal receives until `text` has arrived after the last match.
  void Expect(const std::string& text) {
    ASSERT_TRUE(door_.Expect(text, kStepMs)) << "waiting for \"" << text << "\"; the caller saw:\n"
                                             << Text();
  }
  void Type(const std::string& keys) { ASSERT_TRUE(door_.Type(keys)); }
  int WaitExit() { return door_.WaitExit(kStepMs); }
  std::string Text() const { return door_.Text(); }

  e2e::Door door_;
};

TEST_F(GameE2eTest, RemoteCallerPlaysQuitsSeesTheScoresAndIsRecorded) {
  std::string date = e2e::Today();
  Start();
  Expect("Kabloom 2.30\r\n");
  Expect("Compiled On Feb 28, 1993\r\n");
  Expect("Make sure your NUM LOCK is ON\r\n");
  Expect("Press any key to continue");
  Type(" ");
  Expect("Press any key to enter the field");
  Type(" ");
  Expect("Greetings new player!");
  Expect("Read the instructions? [y,N]: ");
  Type("n");
  Expect("mines have been planted!");
  Expect("\x1b[4;24H");  // the marker on the start square
  Expect("\x1b[1;20H");  // then a taunt
  Type("R");             // the board once more
  Expect(" You've been here before!");
  Expect("\x1b[1;20H");
  Type("Q");
  Expect(" Do you really want to quit? [Y,n]: ");
  Type("n");
  Expect(" You've been here before!");
  Expect("\x1b[1;20H");
  Type("4");  // off the board: ignored
  Type("Q");
  Expect(" Do you really want to quit? [Y,n]: ");
  Type("Y");
  Expect(" Here is where the mines were planted");
  Expect(" Play another game? [Y,n]: ");
  Type("N");
  Expect("View scores? [Y,n]: ");
  Type("\r");
  Expect("Kabloom Top 20 Scores");
  Expect("Press any key to continue");
  Type("x");
  Expect("Returning to KABLOOM TEST BBS");
  EXPECT_EQ(WaitExit(), 0) << Text();

  std::string text = Text();
  EXPECT_NE(text.find("\r\n JOHN SMITH" + std::string(25, ' ') + std::string(11, ' ') + "0" +
                      std::string(8, ' ') + date + "\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Closing game files"), std::string::npos);  // the sysop's alone
  // Every clear reaches the ANSI caller as ESC [2J and a cursor home, the status line shown or
  // not, never as a form feed: a terminal behind a BBS's conversion homes on nothing else.
  const std::string& seen = door_.Seen();
  EXPECT_EQ(seen.find('\f'), std::string::npos);
  EXPECT_GE(Count(seen, "\x1b[2J"), 3);
  EXPECT_EQ(Count(seen, "\x1b[2J"), Count(seen, "\x1b[2J\x1b[H"));
  size_t greeting = seen.find("Greetings new player!");
  size_t clear = seen.rfind("\x1b[2J\x1b[H", greeting);
  ASSERT_NE(clear, std::string::npos);
  EXPECT_EQ(WithoutEscapes(seen.substr(clear, greeting - clear)).find_first_not_of("\r\n "),
            std::string::npos);

  std::string record;
  record += '\x0A';
  record += "JOHN SMITH" + std::string(25, '\0');
  record += '\x08';
  record += date + std::string(10, '\0');
  record += std::string(4, '\0');      // score
  record += std::string("\x01\0", 2);  // one game today
  record += std::string(5, '\0');
  EXPECT_EQ(e2e::ReadFile(door_.ProgramDir() / "KABLOOM.DAT"), record);
  // A new install's stamp holds this month: the next caller keeps this one's record.
  EXPECT_EQ(e2e::ReadFile(door_.ProgramDir() / "KABLOOM.DTE"),
            std::string(1, static_cast<char>(e2e::ThisMonth())) + std::string(1, '\0'));
  EXPECT_FALSE(fs::exists(door_.ProgramDir() / "KABL01.ERR"));
}

// A plain text caller keeps the form feed; once the caller chooses mono graphics the clears
// come as ESC [2J and a cursor home.
TEST(GameE2eClears, AsciiCallerGetsFormFeedsUntilChoosingMono) {
  // Line 10, the graphics, 0: plain text.
  std::string dorinfo = e2e::kDorinfo;
  dorinfo[dorinfo.find("Anytown\r\n1\r\n") + 9] = '0';
  e2e::Door door(dorinfo);
  ASSERT_TRUE(door.StartOnPty());
  ASSERT_TRUE(door.Expect("Select: ", kStepMs)) << door.Text();
  size_t menu = door.Seen().find("This game requires ANSI graphics");
  ASSERT_NE(menu, std::string::npos);
  EXPECT_EQ(door.Seen().substr(0, menu).find('\x1b'), std::string::npos);
  EXPECT_NE(door.Seen().substr(0, menu).find('\f'), std::string::npos);
  door.Type("M");
  ASSERT_TRUE(door.Expect("Press any key to enter the field", kStepMs)) << door.Text();
  door.Type(" ");
  ASSERT_TRUE(door.Expect("Greetings new player!", kStepMs)) << door.Text();
  std::string after = door.Seen().substr(menu);
  EXPECT_EQ(after.find('\f'), std::string::npos);
  EXPECT_NE(after.find("\x1b[2J\x1b[H"), std::string::npos);
  EXPECT_EQ(Count(after, "\x1b[2J"), Count(after, "\x1b[2J\x1b[H"));
  door.HangUp();
  EXPECT_EQ(door.WaitExit(kStepMs), 1);
}

}  // namespace
