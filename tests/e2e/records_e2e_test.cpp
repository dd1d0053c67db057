// The real program keeps every caller's record: on a fresh install, with a damaged month
// stamp, and when the nodes' lock cannot be had (then it touches nothing and says why).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_util.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStepMs = 20000;
constexpr int kRecordSize = 66;

std::string Dorinfo(const std::string& first, const std::string& last) {
  return "KABLOOM TEST BBS\r\nSysop\r\nPerson\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n" + first +
         "\r\n" + last + "\r\nAnytown\r\n1\r\n100\r\n60\r\n";
}

std::string Stamp(int month) {
  return std::string(1, static_cast<char>(month)) + std::string(1, '\0');
}

// A record as the door writes it, with a score and games on an old date.
std::string Record(const std::string& name, int score) {
  std::string bytes(kRecordSize, '\0');
  bytes[0] = static_cast<char>(name.size());
  bytes.replace(1, name.size(), name);
  bytes[36] = 8;
  bytes.replace(37, 8, "01-01-93");
  for (int i = 0; i < 4; ++i) bytes[55 + i] = static_cast<char>(score >> (8 * i));
  return bytes;
}

class RecordsE2eTest : public ::testing::Test {
 protected:
  RecordsE2eTest() : door_("") {}

  fs::path Program(const std::string& name) const { return door_.ProgramDir() / name; }
  std::string ProgramFile(const std::string& name) const { return e2e::ReadFile(Program(name)); }
  void WriteProgramFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(Program(name), std::ios::binary) << bytes;
  }
  std::vector<std::string> Names() const {
    std::string bytes = ProgramFile("KABLOOM.DAT");
    EXPECT_EQ(bytes.size() % kRecordSize, 0u);
    std::vector<std::string> names;
    for (size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize)
      names.push_back(bytes.substr(at + 1, static_cast<unsigned char>(bytes[at])));
    return names;
  }

  // One caller through the title and the opening screen; `then` is what the caller is to see
  // next. The door is left running.
  void Call(const std::string& first, const std::string& last, const std::string& then) {
    door_.WriteNodeFile("DORINFO1.DEF", Dorinfo(first, last));
    ASSERT_TRUE(door_.StartOnPty());
    Expect("Press any key to continue");
    Type(" ");
    Expect("Press any key to enter the field");
    Type(" ");
    Expect(then);
  }
  // A caller who is recorded and then hangs up at the instructions' question.
  void CallAndHangUp(const std::string& first, const std::string& last) {
    Call(first, last, "Read the instructions? [y,N]: ");
    door_.HangUp();
    EXPECT_EQ(door_.WaitExit(kStepMs), 1);
  }
  void Expect(const std::string& text) {
    ASSERT_TRUE(door_.Expect(text, kStepMs)) << "waiting for \"" << text << "\"; the caller saw:\n"
                                             << door_.Text();
  }
  void Type(const std::string& keys) { ASSERT_TRUE(door_.Type(keys)); }

  e2e::Door door_;
};

TEST_F(RecordsE2eTest, ThreeCallersOnAFreshInstallLeaveThreeRecords) {
  CallAndHangUp("Ann", "Able");
  CallAndHangUp("Bob", "Baker");
  CallAndHangUp("Cy", "Cole");
  EXPECT_EQ(Names(), (std::vector<std::string>{"ANN ABLE", "BOB BAKER", "CY COLE"}));
  EXPECT_EQ(ProgramFile("KABLOOM.DTE"), Stamp(e2e::ThisMonth()));
  EXPECT_EQ(door_.Text().find("Initializing new month"), std::string::npos);
}

TEST_F(RecordsE2eTest, AStartInALaterMonthResets) {
  int last_month = e2e::ThisMonth() == 1 ? 12 : e2e::ThisMonth() - 1;
  WriteProgramFile("KABLOOM.DTE", Stamp(last_month));
  WriteProgramFile("KABLOOM.DAT", Record("ANN ABLE", 300) + Record("BOB BAKER", 1250));
  Call("Cy", "Cole", "Initializing new month...");
  Expect("Greetings new player!");
  Expect("Read the instructions? [y,N]: ");
  door_.HangUp();
  EXPECT_EQ(door_.WaitExit(kStepMs), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"CY COLE"});
  EXPECT_EQ(ProgramFile("KABLOOM.DTE"), Stamp(e2e::ThisMonth()));
  std::string best = ProgramFile("KABLOOM.HSC");
  ASSERT_EQ(best.size(), 40u);
  EXPECT_EQ(best.substr(0, 10),
            "\x09"
            "BOB BAKER");
}

TEST_F(RecordsE2eTest, ADamagedStampCostsNoRecordAndNoStart) {
  const std::string stamps[] = {"", std::string("\0\0", 2), Stamp(99), "garbage"};
  std::string players = Record("ANN ABLE", 300) + Record("BOB BAKER", 1250);
  WriteProgramFile("KABLOOM.DAT", players);
  const char* callers[] = {"Cy", "Dot", "Eve", "Fay"};
  std::vector<std::string> names{"ANN ABLE", "BOB BAKER"};
  for (size_t i = 0; i < std::size(stamps); ++i) {
    SCOPED_TRACE(i);
    WriteProgramFile("KABLOOM.DTE", stamps[i]);
    CallAndHangUp(callers[i], "Test");
    names.push_back(std::string(callers[i]) + " TEST");
    for (char& c : names.back()) c = static_cast<char>(std::toupper(c));
    EXPECT_EQ(Names(), names);
    EXPECT_EQ(ProgramFile("KABLOOM.DTE"), Stamp(e2e::ThisMonth()));
    EXPECT_NE(ProgramFile("KABL01.ERR").find(Program("KABLOOM.DTE").string() + " held no month"),
              std::string::npos);
  }
  EXPECT_EQ(door_.Text().find("Initializing new month"), std::string::npos);
  EXPECT_FALSE(fs::exists(Program("KABL01.LOG")));  // no fatal error
}

TEST_F(RecordsE2eTest, ADirectoryWhereTheLockGoesTouchesNothingAndSaysWhy) {
  WriteProgramFile("KABLOOM.DTE", Stamp(e2e::ThisMonth()));
  std::string players = Record("ANN ABLE", 300) + Record("BOB BAKER", 1250);
  WriteProgramFile("KABLOOM.DAT", players);
  fs::create_directory(Program("KABLOOM.LCK"));
  Call("Cy", "Cole", "Sorry, Kabloom cannot keep scores right now.");
  Expect("Please tell the sysop.");
  EXPECT_EQ(door_.WaitExit(kStepMs), 9);
  EXPECT_EQ(ProgramFile("KABLOOM.DAT"), players);
  std::string log = ProgramFile("KABL01.ERR");
  EXPECT_NE(log.find("   File Lock Timeout\r\n > Cannot open " + Program("KABLOOM.LCK").string() +
                     ": Is a directory\r\n\r\n"),
            std::string::npos)
      << log;
}

// Another node holds the lock: the door waits for it and goes on once it is free; a caller who
// hangs up meanwhile ends the wait and the door.
TEST_F(RecordsE2eTest, WaitingForAHeldLockGoesOnWhenFreeAndEndsOnHangUp) {
  WriteProgramFile("KABLOOM.DTE", Stamp(e2e::ThisMonth()));
  auto other_node = std::make_unique<FileLock>();
  ASSERT_EQ(other_node->TryLock(Program("KABLOOM.LCK").string()), 0);
  Call("Ann", "Able", "");  // past the opening screen: the monthly check takes the lock
  EXPECT_FALSE(door_.Expect("Greetings new player!", 500)) << "went on without the lock";
  other_node.reset();
  Expect("Greetings new player!");
  door_.HangUp();
  EXPECT_EQ(door_.WaitExit(kStepMs), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"ANN ABLE"});

  other_node = std::make_unique<FileLock>();
  ASSERT_EQ(other_node->TryLock(Program("KABLOOM.LCK").string()), 0);
  Call("Bob", "Baker", "");
  usleep(300 * 1000);  // the door is now waiting for the lock
  door_.HangUp();
  EXPECT_EQ(door_.WaitExit(5000), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"ANN ABLE"});
}

}  // namespace
