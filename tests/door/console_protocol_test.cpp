#include "door/console/console_protocol.h"

#include <gtest/gtest.h>

namespace {

ConsoleFrame SampleFrame() {
  ConsoleFrame frame;
  frame.Node = "07";
  frame.Caller = "John Smith";
  frame.TimeLeft = -1;
  frame.IdleSeconds = 70000;
  frame.CursorCol = 80;
  frame.CursorRow = 25;
  for (int row = 0; row < kScreenRows; ++row)
    for (int col = 0; col < kScreenCols; ++col)
      frame.Cells[row][col] = {static_cast<uint8_t>(row * 80 + col), static_cast<uint8_t>(row)};
  return frame;
}

TEST(ConsoleProtocol, FrameSurvivesTheTrip) {
  ConsoleFrame sent = SampleFrame(), got;
  std::string message = EncodeFrame(sent);
  EXPECT_EQ(message[0], FrameMessage);
  ASSERT_TRUE(DecodeFrame(message, &got));
  EXPECT_EQ(got.Node, "07");
  EXPECT_EQ(got.Caller, "John Smith");
  EXPECT_EQ(got.TimeLeft, -1);
  EXPECT_EQ(got.IdleSeconds, 70000u);
  EXPECT_EQ(got.CursorCol, 80);
  EXPECT_EQ(got.CursorRow, 25);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      EXPECT_EQ(got.Cells[row][col].Char, sent.Cells[row][col].Char);
      EXPECT_EQ(got.Cells[row][col].Attr, sent.Cells[row][col].Attr);
    }
  }
}

TEST(ConsoleProtocol, WhatIsNoFrameOfThisProtocolIsRejected) {
  std::string frame = EncodeFrame(SampleFrame());
  std::string other_version = frame;
  other_version[1] = static_cast<char>(kConsoleProtocol + 1);
  std::string long_name = frame;
  long_name[long_name.size() - 11] = 20;  // the caller's length beyond the message
  ConsoleFrame got;
  for (const std::string& message :
       {std::string(), frame.substr(0, frame.size() - 1), frame.substr(0, 4004), other_version,
        long_name, EndedText(1), RefusedText("no")}) {
    SCOPED_TRACE(message.size());
    EXPECT_FALSE(DecodeFrame(message, &got));
  }
}

TEST(ConsoleProtocol, SameScreenLooksAtCellsAndCursorOnly) {
  ConsoleFrame frame = SampleFrame();
  std::string before = EncodeFrame(frame);
  frame.IdleSeconds = 5;
  frame.TimeLeft = 44;
  frame.Caller = "Somebody Else";
  EXPECT_TRUE(SameScreen(before, EncodeFrame(frame)));
  ConsoleFrame moved = frame;
  moved.CursorRow = 1;
  ConsoleFrame recoloured = frame;
  recoloured.Cells[24][79].Attr = 0x70;
  ConsoleFrame retyped = frame;
  retyped.Cells[0][0].Char = 'Z';
  for (const ConsoleFrame* changed : {&moved, &recoloured, &retyped})
    EXPECT_FALSE(SameScreen(before, EncodeFrame(*changed)));
  EXPECT_FALSE(SameScreen(before, ""));
}

TEST(ConsoleProtocol, OnlyWholeKeysAreTaken) {
  struct {
    std::string bytes, keys;
  } cases[] = {
      {"a", "a"},
      {std::string("\0\x3b", 2), std::string("\0\x3b", 2)},
      {std::string("y\0\x44z", 4), std::string("y\0\x44z", 4)},
      {std::string("\0\0", 2), std::string("\0\0", 2)},  // a scan code of 0 is a key too
      {std::string("q\0", 2), "q"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WholeKeys(c.bytes), c.keys);
}

}  // namespace
