#include "door/bbs/startup.h"

#include <stdlib.h>

#include <filesystem>

#include "door/console/input.h"
#include "door/console/screen.h"
#include "door/console/serial.h"
#include "door/console/status.h"
#include "door/console/writer.h"
#include "door_test_util.h"
#include "platform/process.h"
#include "support/door_fixture.h"

namespace {

class StartupTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    for (const char* name : {"QT_DEBUG", "OUTBUFF", "RASEM"}) unsetenv(name);
  }
  void TearDown() override {
    for (const char* name : {"QT_DEBUG", "OUTBUFF", "RASEM"}) unsetenv(name);
    DoorTest::TearDown();
  }
  void Start() {
    SharedSettingsInit();
    DoorInit();
  }
  TempDir dir;
};

TEST_F(StartupTest, DoorInitGivesEveryDefault) {
  DoorInfo.TimeLeft = 99;
  CurrentColor = ColorTriple{1, 2, 0};
  StatusLineOn = true;
  StatusTopLines[1] = "old";
  FastWrite(1, 1, 0x1F, "old screen");
  Start();
  EXPECT_EQ(DoorInfo.ShortName, "ERROR");
  EXPECT_EQ(LogTag, "Log");
  EXPECT_EQ(DoorInfo.NodeNumber, "01");
  EXPECT_EQ(DoorInfo.TimeLeft, 5);
  EXPECT_TRUE(DoorInfo.LocalMode);
  EXPECT_EQ(DoorInfo.Node, "1");
  EXPECT_EQ(DoorInfo.StartDate, "02-28-93");
  EXPECT_EQ(DoorInfo.StartTime, "21:05:00");
  EXPECT_EQ(DoorInfo.ProgramDir, ExecutableDir());
  EXPECT_EQ(DoorInfo.SemaphoreDir, "");
  EXPECT_EQ(CurrentColor, (ColorTriple{0, 15, 0}));
  EXPECT_FALSE(StatusLineOn);
  EXPECT_EQ(StatusTopLines[1], "");
  EXPECT_EQ(InactivityLimit, 5);
  EXPECT_EQ(LastMinute, 0);
  EXPECT_EQ(ExitProc, ConsoleExitProc);
  EXPECT_EQ(TerminationHook, DoNothing);
  EXPECT_FALSE(DebugEnabled);
  EXPECT_TRUE(ShareLoaded);
  EXPECT_FALSE(SnowCheck);
  EXPECT_FALSE(DesqViewActive);
  EXPECT_EQ(Row(1), std::string(80, ' '));
}

TEST_F(StartupTest, QtDebugAcceptsOnInAnyCaseOnly) {
  setenv("QT_DEBUG", "on", 1);
  int64_t start = clock.NowMs();
  Start();
  EXPECT_TRUE(DebugEnabled);
  EXPECT_EQ(clock.NowMs() - start, 300);
  setenv("QT_DEBUG", "ON1", 1);
  Start();
  EXPECT_FALSE(DebugEnabled);
}

TEST_F(StartupTest, OutBuffDecidesTheFlowRequest) {
  setenv("OUTBUFF", "on", 1);
  Start();
  EXPECT_TRUE(OutBuffOn);
  EXPECT_EQ(line.FlowRequests(), 0);
  setenv("OUTBUFF", "YES", 1);
  Start();
  EXPECT_FALSE(OutBuffOn);
  EXPECT_EQ(line.FlowRequests(), 1);
}

TEST_F(StartupTest, AFlowRequestBeforeTheLineOpensIsAppliedWhenItDoes) {
  SetLine(nullptr);
  Start();
  EXPECT_EQ(line.FlowRequests(), 0);
  SetLine(&line);
  Remote();
  OpenCallerLine();
  EXPECT_EQ(line.FlowRequests(), 1);
  OpenCallerLine();
  EXPECT_EQ(line.FlowRequests(), 1);
}

TEST_F(StartupTest, RasemNamesAnExistingDirectory) {
  std::filesystem::create_directory(dir.Path() + "sem");
  for (std::string value : {dir.Path() + "sem", dir.Path() + "sem/", dir.Path() + "sem\\"}) {
    setenv("RASEM", value.c_str(), 1);
    Start();
    EXPECT_EQ(DoorInfo.SemaphoreDir, dir.Path() + "sem/") << value;
  }
  for (const char* lone : {"/", "\\", ""}) {
    setenv("RASEM", lone, 1);
    Start();
    EXPECT_EQ(DoorInfo.SemaphoreDir, "") << lone;
  }
}

TEST_F(StartupTest, AMissingRasemDirectoryEndsTheDoor) {
  setenv("RASEM", (dir.Path() + "gone").c_str(), 1);
  EXPECT_EQ(Run([this] { Start(); }), DirectoryError);
}

TEST_F(StartupTest, DebugLogLines) {
  DoorInfo.ProgramDir = dir.Path();
  DebugLog("Reading Dorinfo");
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  DebugEnabled = true;
  DebugLog("Reading Dorinfo");
  clock.Set(2005, 3, 7, 9, 4, 2);
  DoorInfo.NodeNumber = "12";
  DebugLog(std::string(300, 'x'));
  EXPECT_EQ(dir.Read("DEBUG01.QTD"), " % 02-28-93  21:05:00   Reading Dorinfo\r\n");
  EXPECT_EQ(dir.Read("DEBUG12.QTD"),
            " % 03-07-05  09:04:02   " + std::string(255 - 24, 'x') + "\r\n");
}

TEST_F(StartupTest, DateAndTimeTexts) {
  clock.Set(2005, 3, 7, 9, 4, 2);
  EXPECT_EQ(DateText(), "03-07-05");
  EXPECT_EQ(TimeText(), "09:04:02");
  clock.Set(1999, 12, 31, 23, 59, 59);
  EXPECT_EQ(DateText(), "12-31-99");
  EXPECT_EQ(TimeText(), "23:59:59");
}

}  // namespace
