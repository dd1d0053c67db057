#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/screen.h"

namespace {

std::string Row(int row) {
  std::string text;
  for (const ScreenCell& cell : TheScreen().Cells[row - 1]) text += static_cast<char>(cell.Char);
  return text;
}

std::string Trimmed(int row) {
  std::string text = Row(row);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

uint8_t AttrAt(int col, int row) {
  return TheScreen().Cells[row - 1][col - 1].Attr;
}

class Console : public ::testing::Test {
 protected:
  void SetUp() override { ResetScreen(); }
};

struct CursorCase {
  const char* input;
  int col, row;
};

TEST_F(Console, CursorMovementTable) {
  const CursorCase cases[] = {
      {"abc", 4, 1},
      {"\x1b[10;20H", 20, 10},
      {"\x1b[5;7f", 7, 5},
      {"\x1b[H", 1, 1},
      {"\x1b[;5H", 5, 1},
      {"\x1b[0;0H", 1, 1},
      {"\x1b[99;200H", 80, 25},
      {"\x1b[10;10H\x1b[3A", 10, 7},
      {"\x1b[10;10H\x1b[A", 10, 9},
      {"\x1b[10;10H\x1b[20A", 10, 1},
      {"\x1b[10;10H\x1b[2B\x1b[5C", 15, 12},
      {"\x1b[10;10H\x1b[4D", 6, 10},
      {"\x1b[10;10H\x1b[99D", 1, 10},
      {"\x1b[3;4H\x1b[s\x1b[20;30H\x1b[u", 4, 3},
      {"ab\r", 1, 1},
      {"ab\n", 3, 2},
      {"ab\b\b\b", 1, 1},
      {"a\tb", 10, 1},
      {"\x1b[12;12H\f", 1, 1},
      {"\x1b[12;12H\x1b[2J", 1, 1},
      {"\x07", 1, 1},
  };
  for (const CursorCase& c : cases) {
    ResetScreen();
    ConsoleWrite(c.input);
    EXPECT_EQ(ScreenCursorCol(), c.col) << c.input;
    EXPECT_EQ(ScreenCursorRow(), c.row) << c.input;
  }
}

struct ColourCase {
  const char* sgr;
  uint8_t attr;
};

TEST_F(Console, ColourSequencesMapAnsiToPcColours) {
  const ColourCase cases[] = {
      {"\x1b[0;1;37;40m", 0x0F}, {"\x1b[0;0;37;40m", 0x07}, {"\x1b[0;0;30;47m", 0x70},
      {"\x1b[0;5;30;41m", 0xC0}, {"\x1b[1;5;31;40m", 0x8C}, {"\x1b[0;1;33;44m", 0x1E},
      {"\x1b[32;46m", 0x32},     {"\x1b[35m", 0x05},        {"\x1b[1;34m\x1b[m", 0x07},
  };
  for (const ColourCase& c : cases) {
    ResetScreen();
    ConsoleWrite(c.sgr);
    ConsoleWrite("X");
    EXPECT_EQ(AttrAt(1, 1), c.attr) << c.sgr + 1;
    EXPECT_EQ(TheScreen().Cells[0][0].Char, 'X');
  }
}

TEST_F(Console, WrapsAtColumn80AndScrollsAtRow25) {
  ConsoleWrite("\x1b[1;80H");
  ConsoleWrite("Z");
  EXPECT_EQ(ScreenCursorCol(), 1);
  EXPECT_EQ(ScreenCursorRow(), 2);
  EXPECT_EQ(TheScreen().Cells[0][79].Char, 'Z');

  ResetScreen();
  ConsoleWrite("top\r\n");
  ConsoleWrite("\x1b[0;0;37;44m\x1b[25;1Hbottom");
  ConsoleWrite("\x1b[25;80H!");  // the last cell written scrolls the whole screen
  EXPECT_EQ(Trimmed(1), "");
  EXPECT_EQ(Trimmed(24).substr(0, 6), "bottom");
  EXPECT_EQ(TheScreen().Cells[23][79].Char, '!');
  EXPECT_EQ(Trimmed(25), "");
  EXPECT_EQ(AttrAt(1, 25), 0x17);  // the new row is blank in the current colour
  EXPECT_EQ(ScreenCursorRow(), 25);
  EXPECT_EQ(ScreenCursorCol(), 1);

  ConsoleWrite("\n");
  EXPECT_EQ(Trimmed(23).substr(0, 6), "bottom");
}

// A whole run written at once leaves the screen as the same bytes written one by one.
TEST_F(Console, RunsAtOnceMatchSingleBytes) {
  const std::string cases[] = {
      std::string(200, 'x') + "\x1b[1;31mred\adone",
      "\x1b[25;75Hwrap past the last row\r\n\tand tab\x1b[2J!",
      "\x1b[24;78Hab\x1b[0;1;33;44mcdefgh\x1b[Kij\b\bk\xdb\xb0",
      // a code at every place of sixteen printable bytes, and runs that meet the row's end
      "0123456789abcdef\x01" + std::string(15, 'a') + "\x02" + std::string(14, 'b') + "\x1b[7m" +
          std::string(13, 'c') + "\r" + std::string(90, 'd') + "\t" + std::string(70, 'e') + "\b",
      // more parameters than are kept, numbers too big, and renditions there are none of
      "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;31;44mX\x1b[99999;1;48;255mY\x1b[;;5mZ",
      "\x1b[25;1H" + std::string(80, 'f') + "\r\n\x1b[44m\r\n\x1b[s\x1b[3;3H\x1b[u!",
  };
  for (const std::string& text : cases) {
    ResetScreen();
    for (char c : text) ConsoleWriteChar(static_cast<uint8_t>(c));
    ScreenModel single = TheScreen();
    ResetScreen();
    ConsoleWrite(text);
    EXPECT_EQ(std::memcmp(&single.Cells, &TheScreen().Cells, sizeof single.Cells), 0) << text;
    EXPECT_EQ(single.CursorCol, ScreenCursorCol()) << text;
    EXPECT_EQ(single.CursorRow, ScreenCursorRow()) << text;
    EXPECT_EQ(single.TextAttr, TheScreen().TextAttr) << text;
  }
}

// A long write of many lines leaves the screen as the same bytes written in small pieces, also
// where its last lines move the cursor between rows or save it, where what comes before them
// saved it or left it anywhere, and where no sequence before them sets the whole colour.
TEST_F(Console, LongWritesMatchSmallPieces) {
  auto lines = [](int count, const std::string& extra, int width = 110) {
    std::string text;
    for (int n = 0; n < count; ++n)
      text += "\x1b[1;3" + std::to_string(n % 8) + ";4" + std::to_string(n / 8 % 8) + "m" +
              std::string(20 + n * 7 % (width - 20), static_cast<char>('a' + n % 26)) + "\x1b[0m" +
              (n == count - 40 ? extra : "") + "\r\n";
    return text;
  };
  const std::string cases[] = {
      lines(120, ""),
      lines(120, "", 80),  // no line wraps: the fewest line feeds there can be
      "\x1b[12;40H\x1b[44mfrom the middle\r\n" + lines(120, ""),
      lines(120, "\x1b[3A", 80),
      lines(120, "\x1b[5;5H", 80),
      lines(120, "\x1b[s", 80),
      lines(120, "\x0c", 80),
      "\x1b[7;7H\x1b[s" + lines(120, ""),
      "\x1b[1;33m" + std::string(5000, 'y') + "\r\n" + std::string(60, '\n') + "\x1b[41mlast",
      lines(70, "") + "\x1b[2J" + lines(55, "\x1b[2K\tTab\bs"),
  };
  // A screen of its own colour, so that a row the long write did not fill shows.
  const char* kBefore = "\x1b[1;35;44m\x1b[2J\x1b[20;1Hbefore\x1b[H";
  for (const std::string& text : cases) {
    ResetScreen();
    ConsoleWrite(kBefore);
    for (size_t at = 0; at < text.size(); at += 7) ConsoleWrite(text.substr(at, 7));
    ConsoleWrite("\x1b[u!");  // where a cursor saved by the write is
    ScreenModel pieces = TheScreen();
    ResetScreen();
    ConsoleWrite(kBefore);
    ConsoleWrite(text);
    ConsoleWrite("\x1b[u!");
    for (int row = 0; row < kScreenRows; ++row)
      EXPECT_EQ(std::memcmp(pieces.Cells[row], TheScreen().Cells[row], sizeof(ScreenRow)), 0)
          << text.size() << " row " << row + 1;
    EXPECT_EQ(pieces.CursorCol, ScreenCursorCol()) << text.size();
    EXPECT_EQ(pieces.CursorRow, ScreenCursorRow()) << text.size();
    EXPECT_EQ(pieces.TextAttr, TheScreen().TextAttr) << text.size();
  }
}

TEST_F(Console, ClearsUseTheCurrentColour) {
  ConsoleWrite("hello world");
  ConsoleWrite("\x1b[1;6H\x1b[0;0;30;47m\x1b[K");
  EXPECT_EQ(Trimmed(1), "hello");
  EXPECT_EQ(AttrAt(5, 1), 0x07);
  EXPECT_EQ(AttrAt(6, 1), 0x70);
  EXPECT_EQ(AttrAt(80, 1), 0x70);

  ConsoleWrite("\x1b[0;1;37;41m\x1b[2J");
  EXPECT_EQ(Trimmed(1), "");
  EXPECT_EQ(AttrAt(1, 1), 0x4F);
  EXPECT_EQ(AttrAt(80, 25), 0x4F);
}

TEST_F(Console, SequencesSplitAcrossWritesAndOddBytes) {
  const std::string whole = "\x1b[0;1;33;44mA\x1b[12;34HB";
  for (size_t i = 0; i < whole.size(); ++i) ConsoleWrite(whole.substr(i, 1));
  EXPECT_EQ(TheScreen().Cells[0][0].Char, 'A');
  EXPECT_EQ(AttrAt(1, 1), 0x1E);
  EXPECT_EQ(TheScreen().Cells[11][33].Char, 'B');

  ResetScreen();
  ConsoleWrite("\x1b[?7h\x1b[=7l\x1b[1;2;3zX");  // modes and unknown finals are swallowed
  ConsoleWrite(std::string("\x03\0\xdb", 3));    // other codes show their glyphs
  EXPECT_EQ(Trimmed(1).substr(0, 1), "X");
  EXPECT_EQ(TheScreen().Cells[0][1].Char, 0x03);
  EXPECT_EQ(TheScreen().Cells[0][2].Char, 0x00);
  EXPECT_EQ(TheScreen().Cells[0][3].Char, 0xDB);
  EXPECT_EQ(ScreenCursorCol(), 5);
}

TEST_F(Console, BiosCallsAndReset) {
  ScreenSetTextAttr(0x1F);
  ScreenClear();
  EXPECT_EQ(AttrAt(40, 12), 0x1F);
  ConsoleWrite("abcdef");
  ScreenSetCursor(3, 1);
  ScreenSetTextAttr(0x07);
  ScreenClearToEol();
  EXPECT_EQ(Trimmed(1), "ab");
  EXPECT_EQ(AttrAt(2, 1), 0x1F);
  EXPECT_EQ(AttrAt(3, 1), 0x07);
  ScreenSetCursor(0, 99);
  EXPECT_EQ(ScreenCursorCol(), 1);
  EXPECT_EQ(ScreenCursorRow(), 25);

  ConsoleWrite("\x1b[1;");  // half a sequence, then a reset
  ResetScreen();
  ConsoleWrite("5H");
  EXPECT_EQ(Trimmed(1), "5H");
  EXPECT_EQ(TheScreen().TextAttr, 0x07);
}

TEST(Cp437, GlyphsOfTheCharacterSet) {
  EXPECT_STREQ(Cp437ToUtf8(0), " ");
  EXPECT_STREQ(Cp437ToUtf8(1), "☺");
  EXPECT_STREQ(Cp437ToUtf8('A'), "A");
  EXPECT_STREQ(Cp437ToUtf8(127), "⌂");
  EXPECT_STREQ(Cp437ToUtf8(0xB0), "░");
  EXPECT_STREQ(Cp437ToUtf8(0xC9), "╔");
  EXPECT_STREQ(Cp437ToUtf8(0xDB), "█");
  EXPECT_STREQ(Cp437ToUtf8(0xE1), "ß");
  EXPECT_STREQ(Cp437ToUtf8(0xFE), "■");
  // Every glyph leads back to its own PC character (what the sysop's keyboard relies on).
  for (int c = 1; c < 256; ++c)
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(c))), c) << c;
  EXPECT_EQ(Cp437ToUnicode(0xC4), 0x2500u);
  EXPECT_EQ(UnicodeToCp437(0x4E00), -1);
}

}  // namespace
