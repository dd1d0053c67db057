#include <string>
#include <vector>

#include "game_fixture.h"

class OptionsTest : public GameTest {
 protected:
  void Parse(std::vector<std::string> options) {
    options.insert(options.begin(), "kabloom");
    std::vector<char*> argv;
    for (std::string& option : options) argv.push_back(option.data());
    ParseOptions(static_cast<int>(argv.size()), argv.data());
  }
};

TEST_F(OptionsTest, GamesPerDay) {
  struct Case {
    const char* option;
    int16_t limit;
  } cases[] = {
      {"/p25", 25},       {"/P25", 25},     {"/P0", 32000},   {"/P-3", 32000},
      {"/P32001", 32000}, {"/Pabc", 32000}, {"/P", 32000},    {"/P123456", 12345},
      {"/P32000", 32000}, {"/P1", 1},       {"/P12x", 32000},
  };
  for (const Case& c : cases) {
    RunState.MaxGamesPerDay = 7;
    Parse({c.option});
    EXPECT_EQ(RunState.MaxGamesPerDay, c.limit) << c.option;
  }
}

TEST_F(OptionsTest, NodeNumber) {
  struct Case {
    const char* option;
    const char* node;
  } cases[] = {{"/N7", "07"}, {"/n12", "12"}, {"/N123", "123"}, {"/N2555", "255"}, {"/N", ""}};
  for (const Case& c : cases) {
    DoorInfo.NodeNumber = "01";
    DoorInfo.MultiNode = false;
    Parse({c.option});
    EXPECT_EQ(DoorInfo.NodeNumber, c.node) << c.option;
    EXPECT_TRUE(DoorInfo.MultiNode) << c.option;
  }
}

TEST_F(OptionsTest, SwitchesLaterOptionsWinAndOthersAreIgnored) {
  Parse({"/d", "/s", "/P5", "/X", "-P9", "P", "/P40"});
  EXPECT_TRUE(DoorInfo.UseDoorSys);
  EXPECT_TRUE(RunState.NoStatusLine);
  EXPECT_EQ(RunState.MaxGamesPerDay, 40);
  EXPECT_EQ(DoorInfo.NodeNumber, "01");
  EXPECT_FALSE(DoorInfo.MultiNode);
  // Each run starts from the defaults.
  Parse({});
  EXPECT_FALSE(DoorInfo.UseDoorSys);
  EXPECT_FALSE(RunState.NoStatusLine);
  EXPECT_EQ(RunState.MaxGamesPerDay, 32000);
}

TEST_F(OptionsTest, DropFileAndDataDirectoryTakeTheirValue) {
  struct Case {
    std::vector<std::string> options;
    const char *drop_file, *data_dir;
  } cases[] = {
      {{"--dropfile", "/bbs/node1/DOOR32.SYS"}, "/bbs/node1/DOOR32.SYS", ""},
      {{"--dropfile=/bbs/node1/door.sys", "/N2"}, "/bbs/node1/door.sys", ""},
      {{"--data", "/var/games/kabloom"}, "", "/var/games/kabloom/"},
      {{"--data=scores/", "--dropfile", "DORINFO3.DEF"}, "DORINFO3.DEF", "scores/"},
      {{"--dropfile"}, "", ""},  // no value: none
      {{"--dropfile", "a/DOOR.SYS", "--dropfile", "b/DOOR.SYS"}, "b/DOOR.SYS", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front());
    DoorInfo.DataDir.clear();
    Parse(c.options);
    EXPECT_EQ(DoorInfo.DropFilePath, c.drop_file);
    EXPECT_EQ(DoorInfo.DataDir, c.data_dir);
  }
  // The option wins over KABLOOM_DATA, which DoorInit has read already.
  DoorInfo.DataDir = "/from/the/environment/";
  Parse({"--data", "/srv/bbs2"});
  EXPECT_EQ(DoorInfo.DataDir, "/srv/bbs2/");
  DoorInfo.DataDir = "/from/the/environment/";
  Parse({"/P5"});
  EXPECT_EQ(DoorInfo.DataDir, "/from/the/environment/");
}

// A path is never one of the "/" switches: neither the value of --dropfile nor a path given on
// its own (as old BBS set-ups pass the node directory).
TEST_F(OptionsTest, PathsAreNeverSwitches) {
  Parse({"--dropfile", "/D/x/DOOR.SYS", "/Node7/DOOR.SYS", "/srv/bbs", "/Pool/x", "/Sbbs/node1/",
         "/tmp"});
  EXPECT_EQ(DoorInfo.DropFilePath, "/D/x/DOOR.SYS");
  EXPECT_FALSE(DoorInfo.UseDoorSys);
  EXPECT_FALSE(DoorInfo.MultiNode);
  EXPECT_EQ(DoorInfo.NodeNumber, "01");
  EXPECT_EQ(RunState.MaxGamesPerDay, 32000);
  EXPECT_FALSE(RunState.NoStatusLine);
  // The switches themselves still work beside them.
  Parse({"/home/bbs/node3", "/d", "/N3", "/P9", "/s"});
  EXPECT_TRUE(DoorInfo.UseDoorSys);
  EXPECT_EQ(DoorInfo.NodeNumber, "03");
  EXPECT_EQ(RunState.MaxGamesPerDay, 9);
  EXPECT_TRUE(RunState.NoStatusLine);
  EXPECT_EQ(DoorInfo.DropFilePath, "");
  // A directory at the root is a path too: /proc is no /P.
  Parse({"/P5", "/proc"});
  EXPECT_EQ(RunState.MaxGamesPerDay, 5);
}
