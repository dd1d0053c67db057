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
  } cases[] = {{"/N7", "07"}, {"/n12", "12"}, {"/N123", "12"}, {"/N", ""}};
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
