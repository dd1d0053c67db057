#include "door/console/screen.h"

#include "support/door_fixture.h"

namespace {

class ScreenTest : public DoorTest {
 protected:
  uint8_t Attr(int column, int row) const { return TheScreen().Cells[row - 1][column - 1].Attr; }
  char Char(int column, int row) const { return TheScreen().Cells[row - 1][column - 1].Char; }
  // Rows 1..25 each filled with their own letter, in attribute 0x10 + row.
  void Letters() {
    for (int row = 1; row <= 25; ++row)
      FastWrite(1, row, static_cast<uint8_t>(0x10 + row), std::string(80, 'A' + row - 1));
  }
};

TEST_F(ScreenTest, FastWriteAndAttributes) {
  EXPECT_EQ(MakeAttr(0, 7), 0x70);
  EXPECT_EQ(MakeAttr(15, 0), 0x0F);
  EXPECT_EQ(MakeAttr(15, 9), 0x9F);
  FastWrite(79, 1, 0x1E, "abcd");  // runs on into the next row, as screen memory does
  EXPECT_EQ(Row(1).substr(78), "ab");
  EXPECT_EQ(Row(2).substr(0, 2), "cd");
  EXPECT_EQ(Attr(1, 2), 0x1E);
  FastWriteChars(79, 1, "Z");
  EXPECT_EQ(Char(79, 1), 'Z');
  EXPECT_EQ(Attr(79, 1), 0x1E);
  FastWrite(1, 3, 0x4F, "");
  EXPECT_EQ(Attr(1, 3), 0x07);
  FastWrite(80, 25, 0x4F, "xy");  // past the last cell: dropped
  EXPECT_EQ(Char(80, 25), 'x');
  EXPECT_EQ(TheScreen().CursorRow, 1);
  EXPECT_EQ(TheScreen().CursorCol, 1);
}

TEST_F(ScreenTest, ScrollUpKeepsTheLastRowsAttributes) {
  Letters();
  ScrollRegion(0, 1, 1, 80, 23);
  EXPECT_EQ(Row(1), std::string(80, 'B'));
  EXPECT_EQ(Attr(1, 1), 0x12);
  EXPECT_EQ(Row(22), std::string(80, 'W'));
  EXPECT_EQ(Row(23), std::string(80, ' '));
  EXPECT_EQ(Attr(40, 23), 0x10 + 23);
  EXPECT_EQ(Row(24), std::string(80, 'X'));
  EXPECT_EQ(Row(25), std::string(80, 'Y'));
}

TEST_F(ScreenTest, ScrollInTheOtherDirections) {
  Letters();
  ScrollRegion(1, 3, 2, 5, 4);  // down: rows 2..3 to 3..4 in columns 3..5, blank row 2
  EXPECT_EQ(Row(2).substr(0, 6), "BB   B");
  EXPECT_EQ(Row(3).substr(0, 6), "CCBBBC");
  EXPECT_EQ(Row(4).substr(0, 6), "DDCCCD");
  EXPECT_EQ(Row(5).substr(0, 6), "EEEEEE");
  FastWrite(1, 10, 0x07, "123456");
  FastWrite(1, 11, 0x07, "abcdef");
  ScrollRegion(2, 2, 10, 5, 11);  // left
  EXPECT_EQ(Row(10).substr(0, 6), "1345 6");
  EXPECT_EQ(Row(11).substr(0, 6), "acde f");
  ScrollRegion(3, 2, 10, 5, 11);  // right
  EXPECT_EQ(Row(10).substr(0, 6), "1 3456");
  ScrollRegion(7, 1, 1, 80, 25);
  EXPECT_EQ(Row(10).substr(0, 6), "1 3456");
}

TEST_F(ScreenTest, CopyRegionSurvivesOverlap) {
  FastWrite(1, 1, 0x07, "abcde");
  CopyRegion(1, 1, 5, 1, 3, 1);
  EXPECT_EQ(Row(1).substr(0, 8), "ababcde ");
  EXPECT_EQ(WinError, 0);
}

TEST_F(ScreenTest, SaveAndRestoreARegionElsewhere) {
  FastWrite(2, 2, 0x1F, "ab");
  FastWrite(2, 3, 0x2F, "cd");
  std::vector<ScreenCell> buffer;
  SaveRegion(2, 2, 3, 3, buffer);
  ASSERT_EQ(buffer.size(), 4u);
  RestoreRegion(10, 20, 11, 21, buffer);
  EXPECT_EQ(Row(20).substr(9, 2), "ab");
  EXPECT_EQ(Row(21).substr(9, 2), "cd");
  EXPECT_EQ(Attr(11, 21), 0x2F);
}

TEST_F(ScreenTest, CharRunsAreTakenModulo256) {
  EXPECT_EQ(CharRun('-', 0), "");
  EXPECT_EQ(CharRun('-', 3), "---");
  EXPECT_EQ(CharRun('-', 80), std::string(80, '-'));
  EXPECT_EQ(CharRun('-', 81), "-");
  EXPECT_EQ(CharRun('-', 255), "-");
  EXPECT_EQ(CharRun('-', 256), "");
  EXPECT_EQ(CharRun('-', 258), "--");
}

TEST_F(ScreenTest, FillBoxStopsAtColumn80) {
  FillBox(70, 3, 100, 4, 15, 1);
  EXPECT_EQ(Attr(70, 3), 0x1F);
  EXPECT_EQ(Attr(80, 4), 0x1F);
  EXPECT_EQ(Attr(1, 5), 0x07);
  EXPECT_EQ(Attr(69, 3), 0x07);
  FillBox(1, 10, 5, 9, 15, 1);  // no rows
  EXPECT_EQ(Attr(1, 10), 0x07);
}

TEST_F(ScreenTest, FramesAndBoxes) {
  DrawBox(1, 1, 6, 4, 14, 1, 2);
  EXPECT_EQ(Row(1).substr(0, 7), "\xC9\xCD\xCD\xCD\xCD\xBB ");
  EXPECT_EQ(Row(2).substr(0, 6), "\xBA    \xBA");
  EXPECT_EQ(Row(4).substr(0, 6), "\xC8\xCD\xCD\xCD\xCD\xBC");
  EXPECT_EQ(Attr(3, 3), 0x1E);
  DrawFrame(10, 1, 13, 3, 7, 0, 177);
  EXPECT_EQ(Row(1).substr(9, 4), "\xB1\xB1\xB1\xB1");
  EXPECT_EQ(Row(2).substr(9, 4), "\xB1  \xB1");
  EXPECT_EQ(Row(3).substr(9, 4), "\xB1\xB1\xB1\xB1");
  FillBox(20, 1, 30, 10, 0, 4);
  DrawBox(20, 1, 21, 3, 15, 0, 1);  // two columns: corners and verticals only
  EXPECT_EQ(Row(1).substr(19, 3), "\xDA\xBF ");
  EXPECT_EQ(Row(2).substr(19, 2), "\xB3\xB3");
  EXPECT_EQ(Attr(22, 2), 0x40);
  DrawBox(25, 5, 30, 6, 15, 0, 1);  // two rows: the frame rows alone
  EXPECT_EQ(Row(5).substr(24, 6), "\xDA\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(Row(6).substr(24, 6), "\xC0\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(Attr(25, 7), 0x40);
}

TEST_F(ScreenTest, StatusRowsBlankedByOneFrame) {
  FastWrite(1, 24, 0x07, std::string(80, 'q'));
  DrawBox(1, 24, 80, 25, 0, 7, 0);
  EXPECT_EQ(Row(24), std::string(80, ' '));
  EXPECT_EQ(Row(25), std::string(80, ' '));
  EXPECT_EQ(Attr(1, 24), 0x70);
  EXPECT_EQ(Attr(80, 25), 0x70);
}

TEST_F(ScreenTest, ExplodeBoxEndsAsTheFullBox) {
  ExplodeBox(10, 5, 50, 15, 15, 1, 1);
  std::string expected = "\xDA" + std::string(39, '\xC4') + "\xBF";
  EXPECT_EQ(Row(5).substr(9, 41), expected);
  EXPECT_EQ(Row(10).substr(9, 41), "\xB3" + std::string(39, ' ') + "\xB3");
  EXPECT_EQ(Attr(30, 10), 0x1F);
  EXPECT_EQ(Attr(9, 10), 0x07);
  ExplodeBox(60, 1, 62, 2, 15, 2, 2);  // narrower than four columns
  EXPECT_EQ(Row(1).substr(59, 3), "\xC9\xCD\xBB");
}

}  // namespace
