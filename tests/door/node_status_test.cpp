#include "door/bbs/node_status.h"

#include <stdlib.h>

#include "door/bbs/startup.h"
#include "door/console/input.h"
#include "door_test_util.h"
#include "support/door_fixture.h"

namespace {

// One USERON.BBS record of the given size.
struct Record {
  explicit Record(size_t size) : bytes(size, 0) {}
  Record& Text(size_t offset, const std::string& text) {
    bytes[offset] = static_cast<char>(text.size());
    bytes.replace(offset + 1, text.size(), text);
    return *this;
  }
  Record& Byte(size_t offset, uint8_t value) {
    bytes[offset] = static_cast<char>(value);
    return *this;
  }
  std::string bytes;
};

Record Ra(size_t size, const std::string& name, uint8_t line) {
  Record r(size);
  r.Text(0, name).Text(36, "handle").Byte(72, line).Byte(73, 0x60).Byte(74, 0x09);
  r.Text(75, "Springfield");
  return r;
}

class NodeStatusTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    setenv("RA", sys.Path().c_str(), 1);
    setenv("QUICK", sys.Path().c_str(), 1);
    DoorInfo.MultiNode = true;
    DoorInfo.SemaphoreDir = sem.Path();
  }
  void TearDown() override {
    unsetenv("RA");
    unsetenv("QUICK");
    DoorTest::TearDown();
  }
  void Useron(const std::vector<Record>& records) {
    std::string bytes;
    for (const Record& r : records) bytes += r.bytes;
    sys.Write("USERON.BBS", bytes);
  }
  TempDir sys, sem;
};

TEST_F(NodeStatusTest, NoBbsTypeLeavesEverythingIdle) {
  Useron({Ra(214, "JOHN SMITH", 1)});
  sem.Write("RAXIT1.BAT", "");
  DoorInfo.RaxitCheck = true;
  DoorInfo.UserName = "JOHN SMITH";
  DoorInfo.MessageFile = sys.Path() + "USERON.BBS";
  MessageWaiting = true;
  EXPECT_EQ(ReadNodeStatus(1).Line, -1);
  EXPECT_EQ(FindUserNode(), 1);
  CheckMessages();
  EXPECT_FALSE(MessageWaiting);
  EXPECT_EQ(Run([] { CheckRaxit(); }), 0);
}

TEST_F(NodeStatusTest, RemoteAccess200Records) {
  DoorInfo.BbsType.RA200 = true;
  Record second = Ra(214, "Jean-Luc O'Neil", 2);
  second.Byte(101, 3).Byte(102, 0x45);
  Record third = Ra(214, "SYSOP", 3);
  third.Byte(101, 255).Text(103, "Playing Kabloom in the cellar");
  Useron({Ra(214, "JOHN SMITH", 1), second, third});
  sem.Write("NODE2.RA", "");
  EXPECT_EQ(CountNodes(), 3);
  DoorInfo.UserName = "jean-luc o'neil";
  EXPECT_EQ(FindUserNode(), 2);
  NodeStatus status = ReadNodeStatus(2);
  EXPECT_EQ(status.Name, "Jean-Luc O'Neil");
  EXPECT_EQ(status.Handle, "handle");
  EXPECT_EQ(status.Line, 2);
  EXPECT_EQ(status.Baud, 2400);
  EXPECT_EQ(status.City, "Springfield");
  EXPECT_EQ(status.Activity, "Door      ");
  EXPECT_TRUE(status.Bit0);
  EXPECT_FALSE(status.Bit1);
  EXPECT_TRUE(status.NetMgr);
  EXPECT_FALSE(status.Bit3);
  EXPECT_TRUE(status.Bit6);
  EXPECT_TRUE(status.HasMessage);
  EXPECT_EQ(ReadNodeStatus(3).Activity, "Playing Kabloom in t");
  EXPECT_FALSE(ReadNodeStatus(3).HasMessage);
  EXPECT_EQ(ReadNodeStatus(4).Line, -1);
  DoorInfo.UserName = "NOBODY";
  EXPECT_EQ(FindUserNode(), -1);
}

TEST_F(NodeStatusTest, NetMgrGoesToTheDebugLog) {
  DoorInfo.BbsType.RA200 = true;
  DoorInfo.ProgramDir = sem.Path();
  DebugEnabled = true;
  Useron({Ra(214, "A", 1)});
  ReadNodeStatus(1);
  EXPECT_NE(sem.Read("DEBUG01.QTD").find("   Node : 1 NetMgr : False\r\n"), std::string::npos);
}

TEST_F(NodeStatusTest, RemoteAccess1xRecords) {
  DoorInfo.BbsType.RA1x = true;
  Record r = Ra(104, "JOHN", 1);
  r.Byte(101, 1).Byte(102, 5).Byte(103, 1);
  Record chat = Ra(104, "JANE", 2);
  chat.Byte(102, 6);
  Useron({r, chat});
  NodeStatus status = ReadNodeStatus(1);
  EXPECT_EQ(status.Activity, "Ans Q'nre ");
  EXPECT_TRUE(status.Bit0);
  EXPECT_TRUE(status.Bit3);
  EXPECT_FALSE(status.Bit6);
  EXPECT_EQ(status.Baud, 2400);
  NodeStatus user_chat = ReadNodeStatus(2);
  EXPECT_EQ(user_chat.Activity, "");
  EXPECT_TRUE(user_chat.Bit6);
  EXPECT_FALSE(user_chat.Bit3);
  EXPECT_EQ(CountNodes(), 2);
}

TEST_F(NodeStatusTest, QuickBbs276Records) {
  DoorInfo.BbsType.QBBS276 = true;
  Record r = Ra(113, "JOHN", 1);
  r.Byte(101, 2).Byte(103, 12);
  Useron({r});
  sys.Write("NODE01.DAT", "");
  NodeStatus status = ReadNodeStatus(1);
  EXPECT_EQ(status.Activity, "FileSearch");
  EXPECT_TRUE(status.Bit3);
  EXPECT_FALSE(status.Bit6);
  EXPECT_TRUE(status.HasMessage);
  r.Byte(103, 15);
  Useron({r});
  EXPECT_EQ(ReadNodeStatus(1).Activity, "");
}

TEST_F(NodeStatusTest, QuickBbs275Records) {
  DoorInfo.BbsType.QBBS275 = true;
  Record r(66);
  r.Text(0, "JOHN SMITH").Byte(36, 4).Byte(37, 0x80).Byte(38, 0x25).Text(39, "Shelbyville");
  r.Byte(65, 1);
  Record empty(66);
  Useron({r, empty});
  NodeStatus status = ReadNodeStatus(1);
  EXPECT_EQ(status.Name, "JOHN SMITH");
  EXPECT_EQ(status.Handle, "JOHN SMITH");
  EXPECT_EQ(status.Line, 4);
  EXPECT_EQ(status.Baud, 9600);
  EXPECT_EQ(status.City, "Shelbyville");
  EXPECT_EQ(status.Activity, "");
  EXPECT_TRUE(status.Bit3);
  EXPECT_FALSE(status.Bit6);
  EXPECT_FALSE(status.HasMessage);
  EXPECT_TRUE(ReadNodeStatus(2).Bit6);  // an empty name leaves it set
}

TEST_F(NodeStatusTest, AShortOrMissingFileHasNoEntries) {
  DoorInfo.BbsType.RA200 = true;
  EXPECT_EQ(CountNodes(), 0);
  Useron({Ra(214, "A", 1)});
  sys.Write("USERON.BBS", sys.Read("USERON.BBS") + std::string(100, '\0'));
  EXPECT_EQ(CountNodes(), 1);
}

TEST_F(NodeStatusTest, MessageCheckLooksForTheMessageFile) {
  DoorInfo.BbsType.RA1x = true;
  DoorInfo.MessageFile = sem.Path() + "node3.ra";
  CheckMessages();
  EXPECT_FALSE(MessageWaiting);
  sem.Write("NODE3.RA", "hello");
  CheckMessages();
  EXPECT_TRUE(MessageWaiting);
  DoorInfo.MultiNode = false;
  CheckMessages();
  EXPECT_FALSE(MessageWaiting);
}

TEST_F(NodeStatusTest, RaxitSemaphoreForcesTheExit) {
  DoorInfo.BbsType.RA200 = true;
  DoorInfo.RaxitCheck = true;
  DoorInfo.NodeNumber = "03";
  sem.Write("RAXIT1.BAT", "");
  sem.Write("RAXIT30.BAT", "");
  EXPECT_EQ(Run([] { CheckRaxit(); }), 0);
  sem.Write("raxit3.bat", "");
  EXPECT_EQ(Run([] { CheckRaxit(); }), ForcedExit);
  DoorInfo.NodeNumber = "12";
  EXPECT_EQ(Run([] { CheckRaxit(); }), 0);
  sem.Write("RAXIT12.X", "");
  EXPECT_EQ(Run([] { CheckRaxit(); }), ForcedExit);
  DoorInfo.RaxitCheck = false;
  EXPECT_EQ(Run([] { CheckRaxit(); }), 0);
  DoorInfo.RaxitCheck = true;
  DoorInfo.BbsType = BbsTypeFlags{};
  DoorInfo.BbsType.QBBS276 = true;
  EXPECT_EQ(Run([] { CheckRaxit(); }), 0);
}

TEST_F(NodeStatusTest, PeriodicCheckWatchesTheSemaphoreEachSlot) {
  DoorInfo.BbsType.RA1x = true;
  DoorInfo.RaxitCheck = true;
  sem.Write("RAXIT1.SEM", "");
  SettleClock();
  EXPECT_EQ(Run([] { PeriodicCheck(); }), 0);
  clock.Advance(5000);
  EXPECT_EQ(Run([] { PeriodicCheck(); }), ForcedExit);
}

}  // namespace
