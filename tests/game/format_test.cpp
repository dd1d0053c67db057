#include "game/format.h"

#include "game_fixture.h"

TEST(FormatNumber, RightAlignsAndReportsOverflow) {
  struct Case {
    int32_t value;
    int width;
    const char* expected;
  } cases[] = {
      {625, 8, "     625"},   {-42, 6, "   -42"},
      {3, 2, " 3"},           {12345, 0, "12345"},
      {-7, 0, "-7"},          {123, 2, "ER"},
      {123456, 5, "ERROR"},   {-100000, 6, " ERROR"},
      {1234567, 6, " ERROR"}, {2147483647, 12, "  2147483647"},
      {100, 3, "100"},        {0, 1, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatNumber(c.value, c.width), c.expected) << c.value << " in " << c.width;
  }
}

TEST(PadRight, FillsOrCuts) {
  EXPECT_EQ(PadRight("ZED", 6), "ZED   ");
  EXPECT_EQ(PadRight("ABCDEFGH", 5), "ABCDE");
  EXPECT_EQ(PadRight("", 3), "   ");
  EXPECT_EQ(PadRight("EXACT", 5), "EXACT");
}

class AskYesNoTest : public GameTest {};

TEST_F(AskYesNoTest, EnterGivesTheDefaultAndOtherKeysAreIgnoredUnechoed) {
  struct Case {
    const char* keys;
    char default_letter;
    bool line_end;
    char answer;
    const char* shown;
  } cases[] = {
      {"\r", 'Y', false, 'Y', "Y"},   {"\r", 'N', true, 'N', "N\r\n"},
      {"xq5n", 'Y', false, 'N', "N"}, {"?y", 'N', true, 'Y', "Y\r\n"},
      {"N", 'Y', false, 'N', "N"},
  };
  for (const Case& c : cases) {
    line.TakeOutput();
    line.Type(c.keys);
    char answer = 0;
    Run([&] { answer = AskYesNo(c.default_letter, c.line_end); });
    EXPECT_EQ(answer, c.answer) << c.keys;
    EXPECT_EQ(CallerText(), c.shown) << c.keys;
  }
}
