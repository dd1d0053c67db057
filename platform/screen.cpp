#include "platform/screen.h"

#include <algorithm>

namespace {
ScreenModel screen;
}

ScreenModel& TheScreen() {
  return screen;
}

void ResetScreen() {
  screen = ScreenModel{};
  ResetConsoleDriver();
}

void ScreenSetCursor(int col, int row) {
  screen.CursorCol = std::clamp(col, 1, kScreenCols);
  screen.CursorRow = std::clamp(row, 1, kScreenRows);
}

int ScreenCursorCol() {
  return screen.CursorCol;
}
int ScreenCursorRow() {
  return screen.CursorRow;
}
void ScreenSetTextAttr(uint8_t attr) {
  screen.TextAttr = attr;
}

void ScreenClearToEol() {
  ScreenCell* row = screen.Cells[screen.CursorRow - 1];
  std::fill(row + screen.CursorCol - 1, row + kScreenCols, ScreenCell{' ', screen.TextAttr});
}

void ScreenClear() {
  for (int row = 0; row < kScreenRows; ++row)
    std::fill(screen.Cells[row], screen.Cells[row] + kScreenCols, ScreenCell{' ', screen.TextAttr});
  screen.CursorCol = 1;
  screen.CursorRow = 1;
}
