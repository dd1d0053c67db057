#include "game/title.h"

#include "game/month.h"
#include "game_fixture.h"

class TitleTest : public GameTest {
 protected:
  std::string RubOut(size_t n) {
    std::string rub;
    for (size_t i = 0; i < n; ++i) rub += "\b \b";
    return rub;
  }
  void WriteHighScorer(const std::string& name, int32_t score) {
    uint8_t bytes[kHighScoreRecordSize];
    EncodeHighScore(HighScoreRecord{name, score}, bytes);
    WriteBytes("KABLOOM.HSC", std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
  }
  static constexpr const char* kHead = "Kabloom 2.30\r\nCompiled On Feb 28, 1993\r\n\r\n\r\n";
  static constexpr const char* kGraphics =
      "This game requires VT-100 or ANSI emulation\r\nMake sure your NUM LOCK is ON\r\n\r\n";
};

TEST_F(TitleTest, ColourCallerWithAndWithoutHighScorer) {
  struct Case {
    const char* file;  // nullptr: no KABLOOM.HSC; "": an empty one
    const char* scorer_line;
  } cases[] = {
      {nullptr, ""},
      {"", ""},
      {"ZED", "Last month's High Scorer was ZED with 3650 points!\r\n\r\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(FilePath("KABLOOM.HSC"));
    if (c.file && *c.file) WriteHighScorer(c.file, 3650);
    if (c.file && !*c.file) WriteBytes("KABLOOM.HSC", "");
    line.TakeOutput();
    line.Type("k");
    bool accepted = false;
    EXPECT_EQ(Run([&] { accepted = TitleScreen(); }), 0);
    EXPECT_TRUE(accepted);
    std::string text = CallerText();
    std::string after_clear = text.substr(text.find_last_of("\f") + 1);
    EXPECT_EQ(after_clear, std::string(kHead) + kGraphics + c.scorer_line +
                               "Press any key to continue" + RubOut(25))
        << (c.file ? c.file : "none");
    EXPECT_TRUE(line.Output().find("\x1b[2J") != std::string::npos ||
                text.find('\f') != std::string::npos);
  }
}

TEST_F(TitleTest, HighScorerNameCannotCarryEscapeSequences) {
  WriteHighScorer("ZED\x1b[5m\x0c", 10);
  line.Type("k");
  EXPECT_EQ(Run([] { TitleScreen(); }), 0);
  EXPECT_NE(CallerText().find("was ZED?[5m? with 10 points!"), std::string::npos);
}

TEST_F(TitleTest, HighScoreOfMoreThanEightDigitsShowsItsFirstEight) {
  WriteHighScorer("BIG", 1234567890);
  line.Type("k");
  EXPECT_EQ(Run([] { TitleScreen(); }), 0);
  EXPECT_NE(CallerText().find("was BIG with 12345678 points!"), std::string::npos);
}

TEST_F(TitleTest, AsciiCallerMustChooseGraphics) {
  const std::string menu =
      "This game requires ANSI graphics to be turned ON!\r\n\r\n"
      "Please select one of the following display choices: \r\n\r\n"
      "A> ASCII characters only - no colors or graphics\r\n"
      "C> Color graphics - colors and graphics\r\n"
      "M> Mono graphics - graphics but no colors\r\n\r\nSelect: ";
  struct Case {
    const char* keys;
    bool accepted;
    uint8_t mode;
    const char* tail;
  } cases[] = {
      {"xa", false, Ascii,
       "A\r\n\r\nDue to the graphics requirement of this door, a minimum setting\r\n"
       "of \"Mono graphics\" must be used.\r\n\r\n"},
      {"m", true, Mono, "M\r\n"},
      {"C", true, Color, "C\r\n"},
  };
  for (const Case& c : cases) {
    DoorInfo.Graphics = Ascii;
    line.TakeOutput();
    line.Type(c.keys);
    bool accepted = !c.accepted;
    int64_t before = clock.NowMs();
    EXPECT_EQ(Run([&] { accepted = TitleScreen(); }), 0);
    EXPECT_EQ(accepted, c.accepted) << c.keys;
    EXPECT_EQ(DoorInfo.Graphics, c.mode) << c.keys;
    std::string text = CallerText();
    EXPECT_EQ(text, "\f" + std::string(kHead) + menu + c.tail) << c.keys;
    if (!c.accepted) {
      EXPECT_GE(clock.NowMs() - before, 1000);
    }
  }
}

TEST_F(TitleTest, InstructionsOnlyOnYes) {
  WriteBytes("KABLOOM.HLP", "How to play\r\nKeep off the mines\r\n");
  struct Case {
    const char* keys;
    bool shown;
  } cases[] = {{"\r", false}, {"xn", false}, {"y ", true}, {"Y ", true}};
  for (const Case& c : cases) {
    line.TakeOutput();
    line.Type(c.keys);
    EXPECT_EQ(Run(OfferInstructions), 0);
    std::string text = CallerText();
    EXPECT_EQ(text.rfind("\r\nRead the instructions? [y,N]: ", 0), 0u) << c.keys;
    EXPECT_EQ(text.find("Keep off the mines") != std::string::npos, c.shown) << c.keys;
    if (c.shown) {
      EXPECT_NE(text.find("Keep off the mines\r\nPress any key to continue" + RubOut(25)),
                std::string::npos);
    } else {
      EXPECT_EQ(text, "\r\nRead the instructions? [y,N]: N\r\n") << c.keys;
    }
  }
}
