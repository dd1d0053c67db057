#pragma once
// The sysop's PC text screen as a model: 80 by 25 cells of character and attribute, and a
// cursor. Direct writes and the BIOS-like calls act on it; the local text output goes through
// our ANSI console driver into it. When the sysop has a terminal, the model is drawn there.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

struct ScreenCell {
  uint8_t Char = ' ';
  uint8_t Attr = 0x07;
};

using ScreenRow = ScreenCell[kScreenCols];

// The rows as a ring, so that scrolling the whole screen up, which every line of a long file
// does, moves no cells: Cells[row - 1][column - 1] as with a plain array.
class ScreenRows {
 public:
  // row is 0 to 24.
  ScreenRow& operator[](int row) { return rows_[Index(row)]; }
  const ScreenRow& operator[](int row) const { return rows_[Index(row)]; }
  // Row 1 goes; the old row 1 comes back as the last row, still to be blanked.
  void RotateUp() { top_ = top_ + 1 == kScreenRows ? 0 : top_ + 1; }

 private:
  int Index(int row) const {
    return row + top_ >= kScreenRows ? row + top_ - kScreenRows : row + top_;
  }
  ScreenRow rows_[kScreenRows];
  int top_ = 0;
};

struct ScreenModel {
  ScreenRows Cells;         // [row - 1][column - 1]
  int CursorCol = 1;        // 1..80
  int CursorRow = 1;        // 1..25
  uint8_t TextAttr = 0x07;  // attribute of BIOS clears and console text
};

ScreenModel& TheScreen();
void ResetScreen();  // blank grey screen, cursor home, console driver state reset

// BIOS-like calls (columns and rows from 1).
void ScreenSetCursor(int col, int row);
int ScreenCursorCol();
int ScreenCursorRow();
void ScreenSetTextAttr(uint8_t attr);
void ScreenClearToEol();  // from the cursor to the end of its row, in TextAttr
void ScreenClear();       // every cell blank in TextAttr, cursor home

// The local console: bytes written to "standard output" rendered as a DOS ANSI console
// would (SGR colours, cursor position, ESC[2J, ESC[K, CR, LF, BS, FF, BEL; wrap at column 80,
// scroll at row 25).
void ConsoleWrite(const char* data, size_t size);
inline void ConsoleWrite(const std::string& text) {
  ConsoleWrite(text.data(), text.size());
}
inline void ConsoleWriteChar(uint8_t c) {
  ConsoleWrite(reinterpret_cast<const char*>(&c), 1);
}
void ResetConsoleDriver();  // forgets a half-received sequence and the saved cursor

// The sysop's terminal. Attach draws the model there through ncurses (when stdin and stdout
// of the process are a terminal that is not the caller's); Flush redraws changed cells.
// Without such a terminal nothing is attached and `why` stays empty; with one that cannot be
// drawn on (no TERM, a type ncurses does not know, ncurses itself missing) `why` says why.
bool AttachSysopTerminal(std::string* why = nullptr);
void DetachSysopTerminal();
bool SysopTerminalAttached();
void ScreenFlush();
// The attached terminal's size in cells, and plain text in its own colours at a row (from 1)
// beside or over the model, for what a program says around it; the next flush draws the
// model's cells again where the text covered them.
void SysopTerminalSize(int* cols, int* rows);
void SysopTerminalText(int row, const std::string& text);

// The Unicode look-alike of a PC character (code page 437), as UTF-8 and as a code point.
const char* Cp437ToUtf8(uint8_t c);
uint32_t Cp437ToUnicode(uint8_t c);
// The PC character that looks like a Unicode code point; -1 when there is none.
int UnicodeToCp437(uint32_t code_point);
