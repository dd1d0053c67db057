#include <curses.h>
#include <gtest/gtest.h>

#include "platform/curses_keys.h"
#include "platform/keyboard.h"

namespace {

struct KeyCase {
  int key;
  bool alt;
  PcKeyKind kind;
  uint8_t code;
};

TEST(PcKeyFromCurses, MapsTerminalKeysToPcKeys) {
  const KeyCase cases[] = {
      {'a', false, PcKeyKind::Char, 'a'},
      {'6', false, PcKeyKind::Char, '6'},
      {13, false, PcKeyKind::Char, 13},
      {KEY_ENTER, false, PcKeyKind::Char, 13},
      {27, false, PcKeyKind::Char, 27},
      {127, false, PcKeyKind::Char, 8},
      {KEY_BACKSPACE, false, PcKeyKind::Char, 8},
      {8, false, PcKeyKind::Char, 8},
      {0x84, false, PcKeyKind::Char, 0x84},
      {KEY_F(1), false, PcKeyKind::Extended, 0x3B},
      {KEY_F(5), false, PcKeyKind::Extended, 0x3F},
      {KEY_F(10), false, PcKeyKind::Extended, 0x44},
      {KEY_UP, false, PcKeyKind::Extended, 0x48},
      {KEY_DOWN, false, PcKeyKind::Extended, 0x50},
      {KEY_LEFT, false, PcKeyKind::Extended, 0x4B},
      {KEY_RIGHT, false, PcKeyKind::Extended, 0x4D},
      {KEY_HOME, false, PcKeyKind::Extended, 0x47},
      {KEY_END, false, PcKeyKind::Extended, 0x4F},
      {KEY_PPAGE, false, PcKeyKind::Extended, 0x49},
      {KEY_NPAGE, false, PcKeyKind::Extended, 0x51},
      {KEY_IC, false, PcKeyKind::Extended, 0x52},
      {KEY_DC, false, PcKeyKind::Extended, 0x53},
      {'d', true, PcKeyKind::Extended, 0x20},
      {'D', true, PcKeyKind::Extended, 0x20},
      {'q', true, PcKeyKind::Extended, 0x10},
      {'a', true, PcKeyKind::Extended, 0x1E},
      {'m', true, PcKeyKind::Extended, 0x32},
      {'z', true, PcKeyKind::Extended, 0x2C},
      {'x', true, PcKeyKind::Extended, 0x2D},
      {'p', true, PcKeyKind::Extended, 0x19},
      {'l', true, PcKeyKind::Extended, 0x26},
      {3, false, PcKeyKind::CtrlBreak, 0},
      {KEY_RESIZE, false, PcKeyKind::None, 0},
      {KEY_MOUSE, false, PcKeyKind::None, 0},
  };
  for (const KeyCase& c : cases) {
    PcKey k = PcKeyFromCurses(c.key, c.alt);
    EXPECT_EQ(k.Kind, c.kind) << c.key << (c.alt ? " with Alt" : "");
    EXPECT_EQ(k.Code, c.code) << c.key << (c.alt ? " with Alt" : "");
  }
}

TEST(Keyboard, NoneUntilSetAndCtrlBreakTakenOnce) {
  EXPECT_FALSE(TheKeyboard().KeyPressed());
  EXPECT_EQ(TheKeyboard().PollFd(), -1);
  FakeKeyboard keys;
  SetKeyboard(&keys);
  keys.Type("y");
  keys.PressExtended(0x20);
  EXPECT_EQ(TheKeyboard().ReadKey(), 'y');
  EXPECT_EQ(TheKeyboard().ReadKey(), 0);
  EXPECT_EQ(TheKeyboard().ReadKey(), 0x20);
  EXPECT_FALSE(TheKeyboard().KeyPressed());
  SetKeyboard(nullptr);
  EXPECT_FALSE(TheKeyboard().KeyPressed());

  EXPECT_FALSE(TakeCtrlBreak());
  RaiseCtrlBreak();
  EXPECT_TRUE(TakeCtrlBreak());
  EXPECT_FALSE(TakeCtrlBreak());
}

}  // namespace
