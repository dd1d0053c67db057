#include "door/bbs/info_window.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/bbs/dropfile.h"
#include "door/bbs/startup.h"
#include "door/console/serial.h"
#include "support/door_fixture.h"

namespace {

// A virtual clock that keeps a picture of the screen at every pause.
class SnapshotClock : public VirtualClock {
 public:
  using VirtualClock::VirtualClock;
  void SleepMs(int64_t ms) override {
    pauses.push_back(ms);
    screens.push_back(TheScreen());
    VirtualClock::SleepMs(ms);
  }
  std::vector<int64_t> pauses;
  std::vector<ScreenModel> screens;
};

std::string Text(const ScreenModel& screen, int column, int row, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i)
    text += static_cast<char>(screen.Cells[row - 1][column - 1 + i].Char);
  return text;
}

uint8_t Attr(const ScreenModel& screen, int column, int row) {
  return screen.Cells[row - 1][column - 1].Attr;
}

}  // namespace

class InfoWindowTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    SetClock(&snap);
    DoorInfo.UserName = "John Smith";
    DoorInfo.Location = "Springfield, IL";
    DoorInfo.BaudText = "38400 BAUD,N,8,1";
    DoorInfo.Security = 50;
    DoorInfo.TimeLeft = -1;
    DoorInfo.FlagsA = "X-X-----";
    DoorInfo.FlagsD = "-------X";
    DoorInfo.ExitPath = "/bbs/node1/";
    DoorInfo.StartDate = "02-28-93";
    DoorInfo.StartTime = "21:05:00";
    DoorInfo.LocalMode = false;
  }
  const ScreenModel& Shown() {
    EXPECT_FALSE(snap.screens.empty());
    return snap.screens.front();
  }
  SnapshotClock snap{1993, 2, 28, 21, 5, 0};
};

TEST_F(InfoWindowTest, FrameBannerAndFields) {
  DoorInfo.BbsType.RA200 = true;
  OutBuffOn = true;
  ShowInfoWindow();
  const ScreenModel& s = Shown();
  EXPECT_EQ(Text(s, 1, 2, 22), "\xC9\xCD\xCD\xCD\xB9 Quillet 4.0/b1 \xCC");
  EXPECT_EQ(Text(s, 79, 2, 1), "\xBB");
  EXPECT_EQ(Text(s, 1, 14, 1), "\xC8");
  EXPECT_EQ(Text(s, 79, 14, 1), "\xBC");
  EXPECT_EQ(Text(s, 1, 8, 1), "\xBA");
  EXPECT_EQ(Attr(s, 1, 2), 0x0F);
  EXPECT_EQ(Attr(s, 5, 2), 0x0F);
  EXPECT_EQ(Attr(s, 6, 2), 0x0C);
  EXPECT_EQ(Attr(s, 22, 2), 0x0F);
  struct {
    int row;
    const char* left;
    const char* right;
  } rows[] = {
      {4, "User:     John Smith", "BBS Type:   RemoteAccess V2.00"},
      {5, "Location: Springfield, IL", "Buffers:    ON"},
      {6, "Baud:     38400", "Sysop Keys: OFF"},
      {7, "Security: 50", "User Keys:  OFF"},
      {8, "Time:     -1", "Local Mode: OFF"},
      {9, "A-Flags:  X-X-----", "Exit Path:  /bbs/node1/"},
      {10, "B-Flags:  ", "Start Time: 21:05:00"},
      {11, "C-Flags:  ", "Start Date: 02-28-93"},
      {12, "D-Flags:  -------X", "Node:       1"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    EXPECT_EQ(Text(s, 3, r.row, strlen(r.left)), r.left);
    EXPECT_EQ(Text(s, 42, r.row, strlen(r.right)), r.right);
    EXPECT_EQ(Attr(s, 3, r.row), 0x0E);
    EXPECT_EQ(Attr(s, 42, r.row), 0x0E);
    EXPECT_EQ(Attr(s, 54, r.row), 0x02);
  }
  EXPECT_EQ(Attr(s, 13, 4), 0x02);
  // Nothing reaches the caller, and the screen is cleared afterwards.
  EXPECT_EQ(line.Output(), "");
  EXPECT_EQ(Row(4), std::string(80, ' '));
}

TEST_F(InfoWindowTest, BaudFigureAndBbsTypeOverwrites) {
  struct {
    const char* baud;
    const char* shown;
  } cases[] = {{"1234567 BAUD,N,8,1", "123456 "}, {"38400", "      "}, {"", "      "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baud);
    snap.screens.clear();
    DoorInfo.BaudText = c.baud;
    ShowInfoWindow();
    EXPECT_EQ(Text(Shown(), 13, 6, strlen(c.shown)), c.shown);
  }
  snap.screens.clear();
  DoorInfo.BbsType.RA200 = true;
  DoorInfo.BbsType.QBBS275 = true;
  ShowInfoWindow();
  EXPECT_EQ(Text(Shown(), 54, 4, 18), "QuickBBS V2.752.00");
}

TEST_F(InfoWindowTest, StaysHalfASecondOrFourAndAHalfWhenDebugging) {
  ShowInfoWindow();
  EXPECT_EQ(snap.pauses, std::vector<int64_t>{500});
  snap.pauses.clear();
  DebugEnabled = true;
  DoorInfo.ProgramDir = "/nonexistent-kabloom-dir/";
  ShowInfoWindow();
  EXPECT_EQ(snap.pauses, (std::vector<int64_t>{500, 4000}));
}

TEST_F(InfoWindowTest, DropFileReaderShowsItOnlyWithBothSwitches) {
  char dir_template[] = "/tmp/kabloom-info-XXXXXX";
  std::string dir = mkdtemp(dir_template);
  std::ofstream(dir + "/DORINFO1.DEF", std::ios::binary)
      << "BBS\r\nA\r\nB\r\nCOM1\r\n2400\r\n0\r\nJOHN\r\nSMITH\r\nHere\r\n1\r\n10\r\n30\r\n";
  std::string exit_info(kExitInfoSize, '\0');
  std::ofstream(dir + "/EXITINFO.BBS", std::ios::binary) << exit_info;
  UseSysopTerminal = false;
  struct {
    bool show, read;
    size_t pauses;
  } cases[] = {{true, false, 0}, {false, true, 0}, {true, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.show << c.read);
    snap.pauses.clear();
    DoorInfo.ShowInfoWindow = c.show;
    DoorInfo.ReadExitInfo = c.read;
    GetDorinfo("1", dir);
    EXPECT_EQ(snap.pauses.size(), c.pauses);
  }
  std::filesystem::remove_all(dir);
}
