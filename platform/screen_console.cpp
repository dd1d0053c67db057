// The local console: text written to standard output, rendered into the screen model the way
// a DOS console with ANSI.SYS shows it.
#include <algorithm>
#include <bit>
#include <cstddef>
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

// A whole row blank, four cells to a store.
void ClearRow(int row) {
  uint64_t four =
      uint64_t{0x0001000100010001} * static_cast<uint16_t>(' ' | TheScreen().TextAttr << 8);
  ScreenCell* cells = TheScreen().Cells[row - 1];
  static_assert(kScreenCols % 4 == 0);
  for (int col = 0; col < kScreenCols; col += 4)
    std::memcpy(static_cast<void*>(cells + col), &four, 8);
}

void ScrollUp() {
  ScreenModel& s = TheScreen();
  s.Cells.RotateUp();
  ClearRow(kScreenRows);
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

// How many of the first `size` bytes are printable (32 and up), eight at a time: a byte
// below 32 is one whose top three bits are all clear.
size_t PrintableRun(const uint8_t* bytes, size_t size) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  size_t n = 0;
  for (; n + 8 <= size; n += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + n, 8);
    uint64_t top = word & 0xE0E0E0E0E0E0E0E0;
    // The lowest byte flagged is the first zero one (later flags can be false).
    uint64_t zero = (top - kOnes) & ~top & kHigh;
    if (zero) return n + static_cast<size_t>(std::countr_zero(zero)) / 8;
  }
  while (n < size && bytes[n] >= 32) ++n;
  return n;
}

// Eight bytes as the low halves of eight 16-bit lanes, one cell each when the attribute goes
// into the high halves.
uint64_t Spread(uint32_t four) {
  uint64_t x = four;
  x = (x | x << 16) & 0x0000FFFF0000FFFF;
  return (x | x << 8) & 0x00FF00FF00FF00FF;
}

// Cells from bytes in one attribute, eight at a time.
void FillCells(ScreenCell* cells, const uint8_t* bytes, size_t n, uint8_t attr) {
  static_assert(sizeof(ScreenCell) == 2 && offsetof(ScreenCell, Attr) == 1);
  static_assert(std::endian::native == std::endian::little);
  const uint64_t high = uint64_t{0x0100010001000100} * attr;
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    uint32_t half[2];
    std::memcpy(half, bytes + k, 8);
    uint64_t lanes[2] = {Spread(half[0]) | high, Spread(half[1]) | high};
    std::memcpy(static_cast<void*>(cells + k), lanes, 16);
  }
  for (; k < n; ++k) cells[k] = {bytes[k], attr};
}

// Printable bytes in plain text, the bulk of a drawn screen, go straight into the cells a
// row at a time. Returns how many were taken.
size_t PutPrintable(const uint8_t* bytes, size_t size) {
  ScreenModel& s = TheScreen();
  size_t i = 0;
  while (i < size) {
    size_t room = std::min<size_t>(size - i, kScreenCols + 1 - s.CursorCol);
    size_t n = PrintableRun(bytes + i, room);
    FillCells(&s.Cells[s.CursorRow - 1][s.CursorCol - 1], bytes + i, n, s.TextAttr);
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

// A digit or separator of a sequence's parameters is taken; false for any other byte.
bool TakeParameterByte(uint8_t c) {
  if (c >= '0' && c <= '9') {
    if (driver.count == 0) driver.count = 1;
    int& param = driver.params[driver.count - 1];
    param = std::min(param * 10 + (c - '0'), 9999);
  } else if (c == ';') {
    if (driver.count == 0) driver.count = 1;
    if (driver.count < kMaxParams) driver.params[driver.count++] = 0;
  } else {
    return false;
  }
  return true;
}

void InSequence(uint8_t c) {
  if (TakeParameterByte(c)) return;
  if (c >= 0x40 && c <= 0x7E) {
    driver.state = State::Text;
    Finish(c);
  } else if (c < 0x20) {
    driver.state = State::Text;  // a broken sequence: the control code still acts
    Text(c);
  }
  // '?', '=' and other intermediates are skipped.
}

// The digits and separators of a sequence in one loop; returns the first other byte (or the
// end).
const uint8_t* Parameters(const uint8_t* p, const uint8_t* end) {
  while (p < end && TakeParameterByte(*p)) ++p;
  return p;
}

}  // namespace

void ResetConsoleDriver() {
  driver = Driver{};
}

void ConsoleWrite(const char* data, size_t size) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
  const uint8_t* end = p + size;
  while (p < end) {
    uint8_t c = *p;
    switch (driver.state) {
      case State::Text:
        if (c >= 32) {
          p += PutPrintable(p, static_cast<size_t>(end - p));
          continue;
        }
        Text(c);
        break;
      case State::Escape:
        if (c == '[') {
          driver.state = State::Sequence;
          driver.count = 0;
          driver.params[0] = 0;  // the others are zeroed as they start
        } else {
          driver.state = State::Text;
          Text(c);
        }
        break;
      case State::Sequence:
        p = Parameters(p, end);
        if (p < end) InSequence(*p);
        break;
    }
    ++p;
  }
}
