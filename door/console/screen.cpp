#include "door/console/screen.h"

#include <new>

#include "door/console/input.h"

uint16_t WinError = 0;
int32_t ExplodeDelay = 100;

namespace {

constexpr int kCells = kScreenCols * kScreenRows;

// The screen as video memory: one run of cells, row after row. Cells past its end are
// dropped rather than written over whatever lies beyond.
ScreenCell* Cell(int offset) {
  if (offset < 0 || offset >= kCells) return nullptr;
  return &TheScreen().Cells[offset / kScreenCols][offset % kScreenCols];
}

int Offset(int column, int row) {
  return (row - 1) * kScreenCols + (column - 1);
}

struct FrameStyle {
  uint8_t TopLeft, TopRight, BottomLeft, BottomRight, Horizontal, Vertical;
};

FrameStyle Style(int style) {
  switch (style) {
    case 0:
      return {32, 32, 32, 32, 32, 32};
    case 1:
      return {218, 191, 192, 217, 196, 179};
    case 2:
      return {201, 187, 200, 188, 205, 186};
    case 3:
      return {214, 183, 211, 189, 196, 186};
    case 4:
      return {213, 184, 212, 190, 205, 179};
    default: {
      uint8_t v = static_cast<uint8_t>(style);
      return {v, v, v, v, v, v};
    }
  }
}

std::string One(uint8_t c) {
  return std::string(1, static_cast<char>(c));
}

// The pause between growth steps: an empty loop of n turns, taken as about a microsecond a
// turn.
void ExplodePause() {
  int16_t turns = static_cast<int16_t>(ExplodeDelay * 1000);
  if (turns >= 1000) Delay(turns / 1000);
}

}  // namespace

uint8_t MakeAttr(uint8_t foreground, uint8_t background) {
  return static_cast<uint8_t>(background * 16 + foreground);
}

void FastWrite(int column, int row, uint8_t attr, const std::string& text) {
  int offset = Offset(column, row);
  for (size_t i = 0; i < text.size(); ++i) {
    if (ScreenCell* cell = Cell(offset + static_cast<int>(i))) {
      cell->Char = static_cast<uint8_t>(text[i]);
      cell->Attr = attr;
    }
  }
}

void FastWriteChars(int column, int row, const std::string& text) {
  int offset = Offset(column, row);
  for (size_t i = 0; i < text.size(); ++i)
    if (ScreenCell* cell = Cell(offset + static_cast<int>(i)))
      cell->Char = static_cast<uint8_t>(text[i]);
}

void MoveToScreen(const ScreenCell* source, int offset, int count) {
  for (int i = 0; i < count; ++i)
    if (ScreenCell* cell = Cell(offset + i)) *cell = source[i];
}

void MoveFromScreen(int offset, ScreenCell* dest, int count) {
  for (int i = 0; i < count; ++i) {
    const ScreenCell* cell = Cell(offset + i);
    dest[i] = cell ? *cell : ScreenCell{};
  }
}

void SaveRegion(int x1, int y1, int x2, int y2, std::vector<ScreenCell>& buffer) {
  int width = x2 - x1 + 1, height = y2 - y1 + 1;
  if (width < 1 || height < 1) {
    buffer.clear();
    return;
  }
  buffer.resize(static_cast<size_t>(width) * height);
  for (int r = 0; r < height; ++r)
    MoveFromScreen(Offset(x1, y1 + r), &buffer[static_cast<size_t>(r) * width], width);
}

void RestoreRegion(int x1, int y1, int x2, int y2, const std::vector<ScreenCell>& buffer) {
  int width = x2 - x1 + 1, height = y2 - y1 + 1;
  if (width < 1 || height < 1 || buffer.size() < static_cast<size_t>(width) * height) return;
  for (int r = 0; r < height; ++r)
    MoveToScreen(&buffer[static_cast<size_t>(r) * width], Offset(x1, y1 + r), width);
}

void CopyRegion(int x1, int y1, int x2, int y2, int target_column, int target_row) {
  WinError = 0;
  std::vector<ScreenCell> buffer;
  try {
    SaveRegion(x1, y1, x2, y2, buffer);
  } catch (const std::bad_alloc&) {
    WinError = 9;
    return;
  }
  RestoreRegion(target_column, target_row, target_column + x2 - x1, target_row + y2 - y1, buffer);
}

void ScrollRegion(int direction, int x1, int y1, int x2, int y2) {
  WinError = 0;
  switch (direction) {
    case 0:
      CopyRegion(x1, y1 + 1, x2, y2, x1, y1);
      FastWriteChars(x1, y2, CharRun(' ', x2 - x1 + 1));
      break;
    case 1:
      CopyRegion(x1, y1, x2, y2 - 1, x1, y1 + 1);
      FastWriteChars(x1, y1, CharRun(' ', x2 - x1 + 1));
      break;
    case 2:
      CopyRegion(x1 + 1, y1, x2, y2, x1, y1);
      for (int row = y1; row <= y2; ++row) FastWriteChars(x2, row, " ");
      break;
    case 3:
      CopyRegion(x1, y1, x2 - 1, y2, x1 + 1, y1);
      for (int row = y1; row <= y2; ++row) FastWriteChars(x1, row, " ");
      break;
    default:
      break;
  }
}

void FillBox(int x1, int y1, int x2, int y2, uint8_t foreground, uint8_t background) {
  if (x2 > kScreenCols) x2 = kScreenCols;
  uint8_t attr = MakeAttr(foreground, background);
  for (int row = y1; row <= y2; ++row) FastWrite(x1, row, attr, CharRun(' ', x2 - x1 + 1));
}

void DrawFrame(int x1, int y1, int x2, int y2, uint8_t foreground, uint8_t background, int style) {
  uint8_t attr = MakeAttr(foreground, background);
  FrameStyle s = Style(style);
  std::string horizontal = CharRun(static_cast<char>(s.Horizontal), x2 - x1 - 1);
  FastWrite(x1, y1, attr, One(s.TopLeft));
  FastWrite(x1 + 1, y1, attr, horizontal);
  FastWrite(x2, y1, attr, One(s.TopRight));
  for (int row = y1 + 1; row <= y2 - 1; ++row) {
    FastWrite(x1, row, attr, One(s.Vertical));
    FastWrite(x2, row, attr, One(s.Vertical));
  }
  FastWrite(x1, y2, attr, One(s.BottomLeft));
  FastWrite(x1 + 1, y2, attr, horizontal);
  FastWrite(x2, y2, attr, One(s.BottomRight));
}

void DrawBox(int x1, int y1, int x2, int y2, uint8_t foreground, uint8_t background, int style) {
  DrawFrame(x1, y1, x2, y2, foreground, background, style);
  FillBox(x1 + 1, y1 + 1, x2 - 1, y2 - 1, foreground, background);
}

void ExplodeBox(int x1, int y1, int x2, int y2, uint8_t foreground, uint8_t background, int style) {
  int step = 2 * (y2 - y1 + 1) > x2 - x1 + 1 ? 2 : 1;
  int right = x1 + (x2 - x1) / 2 + 2, left = right - 3;
  int bottom = y1 + (y2 - y1) / 2 + 2, top = bottom - 3;
  if (x2 - x1 < 3) left = x1, right = x2;
  if (y2 - y1 < 3) top = y1, bottom = y2;
  do {
    DrawBox(left, top, right, bottom, foreground, background, style);
    left = left - step < x1 ? x1 : left - step;
    if (top > y1) --top;
    right = right + step > x2 ? x2 : right + step;
    if (bottom < y2) ++bottom;
    ExplodePause();
  } while (left != x1 || top != y1 || right != x2 || bottom != y2);
  DrawBox(x1, y1, x2, y2, foreground, background, style);
}

std::string CharRun(char c, int n) {
  n &= 0xFF;
  if (n > kScreenCols) n = 1;
  return std::string(static_cast<size_t>(n), c);
}

void ResetScreenAccess() {
  WinError = 0;
  ExplodeDelay = 100;
}
