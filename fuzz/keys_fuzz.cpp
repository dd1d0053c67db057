// The sysop's key decoder: every curses code and character becomes a PC key the door can
// queue (an ordinary character is never the 0 that starts an extended key).
#include <curses.h>

#include "fuzz_support.h"
#include "platform/curses_keys.h"

// Bytes 0..3: the key code (little-endian, any int); byte 4 bit 0: Alt held.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= uint32_t{input.Byte()} << (8 * i);
  int key = static_cast<int>(bits);
  bool alt = (input.Byte() & 1) != 0;

  PcKey pc = PcKeyFromCurses(key, alt);
  switch (pc.Kind) {
    case PcKeyKind::Char:
      FUZZ_CHECK(pc.Code != 0);
      FUZZ_CHECK(key == pc.Code || key == 127 || key == KEY_BACKSPACE || key == KEY_ENTER);
      break;
    case PcKeyKind::Extended:
      FUZZ_CHECK(pc.Code != 0);
      break;
    case PcKeyKind::CtrlBreak:
      FUZZ_CHECK(key == 3);
      break;
    case PcKeyKind::None:
      FUZZ_CHECK(key < 0 || key > 255);
      break;
  }
  // A letter with Alt is an extended key; the same letter alone is itself.
  if (key >= 'a' && key <= 'z') {
    FUZZ_CHECK((pc.Kind == PcKeyKind::Extended) == alt);
    if (!alt) FUZZ_CHECK(pc.Code == key);
  }
  return 0;
}
