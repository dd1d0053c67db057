// The local console: text written to standard output, rendered into the screen model the way
// a DOS console with ANSI.SYS shows it.
#include <algorithm>
#include <cstring>

#include "platform/screen.h"

namespace {

enum class State { Text, Escape, Sequence };

constexpr int kMaxParams = 16;
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Driver {
  State state = State::Text;
  int params[kMaxParams] = {};
  int count = 0;  // parameters started so far
  int saved_col = 1, saved_row = 1;
};

Driver driver;

ScreenCell Blank() {
  return {' ', TheScreen().TextAttr};
}

void ClearCells(int row, int from_col, int to_col) {
  ScreenCell* cells = TheScreen().Cells[row - 1];
  std::fill(cells + from_col - 1, cells + to_col, Blank());
}

void ScrollUp() {
  ScreenModel& s = TheScreen();
  s.Cells.RotateUp();
  ClearCells(kScreenRows, 1, kScreenCols);
}

void LineFeed() {
  ScreenModel& s = TheScreen();
  if (s.CursorRow == kScreenRows)
    ScrollUp();
  else
    ++s.CursorRow;
}

// Column 80 written moves the cursor to the next row at once, as the DOS console does.
void Put(uint8_t c) {
  ScreenModel& s = TheScreen();
  s.Cells[s.CursorRow - 1][s.CursorCol - 1] = {c, s.TextAttr};
  if (++s.CursorCol > kScreenCols) {
    s.CursorCol = 1;
    LineFeed();
  }
}

// Printable bytes in plain text, the bulk of a drawn screen, go straight into the cells a
// row at a time. Returns how many were taken.
size_t PutPrintable(const char* data, size_t size) {
  ScreenModel& s = TheScreen();
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
  size_t i = 0;
  while (i < size) {
    ScreenCell* cell = &s.Cells[s.CursorRow - 1][s.CursorCol - 1];
    size_t room = std::min<size_t>(size - i, kScreenCols + 1 - s.CursorCol), n = 0;
    uint8_t attr = s.TextAttr;
    for (; n < room; ++n) {
      uint8_t c = bytes[i + n];
      if (c < 32) break;  // a control code or ESC
      cell[n] = {c, attr};
    }
    i += n;
    s.CursorCol += static_cast<int>(n);
    if (s.CursorCol > kScreenCols) {
      s.CursorCol = 1;
      LineFeed();
    }
    if (n < room) break;  // a control code or escape ends the run
  }
  return i;
}

void ClearScreenFrom(int mode) {
  ScreenModel& s = TheScreen();
  if (mode == 2) {
    ScreenClear();
    return;
  }
  int first = mode == 0 ? s.CursorRow + 1 : 1;
  int last = mode == 0 ? kScreenRows : s.CursorRow - 1;
  for (int row = first; row <= last; ++row) ClearCells(row, 1, kScreenCols);
  if (mode == 0)
    ClearCells(s.CursorRow, s.CursorCol, kScreenCols);
  else
    ClearCells(s.CursorRow, 1, s.CursorCol);
}

void ClearLine(int mode) {
  ScreenModel& s = TheScreen();
  if (mode == 1)
    ClearCells(s.CursorRow, 1, s.CursorCol);
  else if (mode == 2)
    ClearCells(s.CursorRow, 1, kScreenCols);
  else
    ClearCells(s.CursorRow, s.CursorCol, kScreenCols);
}

void SelectGraphicRendition() {
  uint8_t& attr = TheScreen().TextAttr;
  if (driver.count == 0) attr = 0x07;
  for (int i = 0; i < driver.count; ++i) {
    int p = driver.params[i];
    if (p == 0)
      attr = 0x07;
    else if (p == 1)
      attr |= 0x08;
    else if (p == 5)
      attr |= 0x80;
    else if (p >= 30 && p <= 37)
      attr = static_cast<uint8_t>((attr & 0xF8) | kAnsiToPc[p - 30]);
    else if (p >= 40 && p <= 47)
      attr = static_cast<uint8_t>((attr & 0x8F) | (kAnsiToPc[p - 40] << 4));
  }
}

int Param(int i, int missing) {
  return i < driver.count && driver.params[i] != 0 ? driver.params[i] : missing;
}

void Finish(uint8_t final) {
  ScreenModel& s = TheScreen();
  int n = Param(0, 1);
  switch (final) {
    case 'H':
    case 'f':
      ScreenSetCursor(Param(1, 1), Param(0, 1));
      break;
    case 'A':
      ScreenSetCursor(s.CursorCol, s.CursorRow - n);
      break;
    case 'B':
      ScreenSetCursor(s.CursorCol, s.CursorRow + n);
      break;
    case 'C':
      ScreenSetCursor(s.CursorCol + n, s.CursorRow);
      break;
    case 'D':
      ScreenSetCursor(s.CursorCol - n, s.CursorRow);
      break;
    case 'J':
      ClearScreenFrom(Param(0, 0));
      break;
    case 'K':
      ClearLine(Param(0, 0));
      break;
    case 's':
      driver.saved_col = s.CursorCol;
      driver.saved_row = s.CursorRow;
      break;
    case 'u':
      ScreenSetCursor(driver.saved_col, driver.saved_row);
      break;
    case 'm':
      SelectGraphicRendition();
      break;
    default:
      break;  // modes and anything unknown change nothing here
  }
}

void Control(uint8_t c) {
  ScreenModel& s = TheScreen();
  switch (c) {
    case 7:
      break;  // the bell only sounds
    case 8:
      if (s.CursorCol > 1) --s.CursorCol;
      break;
    case 9:
      do Put(' ');
      while ((s.CursorCol - 1) % 8 != 0);
      break;
    case 10:
      LineFeed();
      break;
    case 12:
      ScreenClear();
      break;
    case 13:
      s.CursorCol = 1;
      break;
    default:
      Put(c);
      break;  // other codes show their PC glyphs
  }
}

void Text(uint8_t c) {
  if (c == 27)
    driver.state = State::Escape;
  else if (c < 32)
    Control(c);
  else
    Put(c);
}

void InSequence(uint8_t c) {
  if (c >= '0' && c <= '9') {
    if (driver.count == 0) driver.count = 1;
    int& p = driver.params[driver.count - 1];
    p = std::min(p * 10 + (c - '0'), 9999);
  } else if (c == ';') {
    if (driver.count == 0) driver.count = 1;
    if (driver.count < kMaxParams) driver.params[driver.count++] = 0;
  } else if (c >= 0x40 && c <= 0x7E) {
    driver.state = State::Text;
    Finish(c);
  } else if (c < 0x20) {
    driver.state = State::Text;  // a broken sequence: the control code still acts
    Text(c);
  }
  // '?', '=' and other intermediates are skipped.
}

}  // namespace

void ResetConsoleDriver() {
  driver = Driver{};
}

void ConsoleWrite(const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t c = static_cast<uint8_t>(data[i]);
    switch (driver.state) {
      case State::Text:
        if (c >= 32)
          i += PutPrintable(data + i, size - i) - 1;
        else
          Text(c);
        break;
      case State::Escape:
        if (c == '[') {
          driver.state = State::Sequence;
          driver.count = 0;
          std::fill(driver.params, driver.params + kMaxParams, 0);
        } else {
          driver.state = State::Text;
          Text(c);
        }
        break;
      case State::Sequence:
        InSequence(c);
        break;
    }
  }
}
