// The local ANSI console driver: the cursor never leaves the 80 by 25 screen, and text cut
// into pieces (a sequence split between two writes) renders exactly as written whole.
#include <cstring>

#include "fuzz_support.h"

namespace {

void CheckSame(const ScreenModel& a, const ScreenModel& b) {
  FUZZ_CHECK(a.CursorCol == b.CursorCol && a.CursorRow == b.CursorRow);
  FUZZ_CHECK(a.TextAttr == b.TextAttr);
  for (int row = 0; row < kScreenRows; ++row)
    for (int col = 0; col < kScreenCols; ++col) {
      FUZZ_CHECK(a.Cells[row][col].Char == b.Cells[row][col].Char);
      FUZZ_CHECK(a.Cells[row][col].Attr == b.Cells[row][col].Attr);
    }
}

}  // namespace

// Byte 0 seeds the cut points (pieces of 1 to 16 bytes); the rest is the console's text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  Splitter split(input.Byte(), 16);
  std::string text = input.Rest();

  ResetScreen();
  ConsoleWrite(text);
  CheckCursorOnScreen();
  ScreenModel whole = TheScreen();

  ResetScreen();
  for (size_t at = 0; at < text.size();) {
    size_t piece = std::min(split.Next(), text.size() - at);
    ConsoleWrite(text.data() + at, piece);
    CheckCursorOnScreen();
    at += piece;
  }
  CheckSame(whole, TheScreen());
  return 0;
}
