// The local console: text written to standard output, rendered into the screen model the way
// a DOS console with ANSI.SYS shows it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "platform/byte_lanes.h"
#include "platform/screen.h"

namespace {

enum class State { Text, Escape, Sequence };

constexpr int kMaxParams = 16;
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A control sequence's parameters as far as they have come.
struct Sequence {
  int params[kMaxParams] = {};
  int count = 0;  // parameters started so far
};

struct Driver {
  State state = State::Text;
  Sequence sequence;  // the one being received, while State::Sequence
  int saved_col = 1, saved_row = 1;
};

Driver driver;

// While a write is rendered from its last lines only (RenderFromTail), whether something in
// them moved the cursor to another row or saved it: either makes that differ from rendering
// the write whole.
struct TailWatch {
  bool armed = false;
  bool broken = false;
};

TailWatch watch;

void RowMoved() {
  if (watch.armed) watch.broken = true;
}

void ScreenCleared() {
  RowMoved();
  ScreenClear();
}

// The helpers take the model from ConsoleWrite, which reaches it once a write.

void ClearCells(ScreenModel& s, int row, int from_col, int to_col) {
  ScreenCell* cells = s.Cells[row - 1];
  std::fill(cells + from_col - 1, cells + to_col, ScreenCell{' ', s.TextAttr});
}

// A whole row blank, eight cells to a store.
void ClearRow(ScreenModel& s, int row) {
  uint64_t four = uint64_t{0x0001000100010001} * static_cast<uint16_t>(' ' | s.TextAttr << 8);
  const uint64_t eight[2] = {four, four};
  ScreenCell* cells = s.Cells[row - 1];
  static_assert(kScreenCols % 8 == 0);
  for (int col = 0; col < kScreenCols; col += 8)
    std::memcpy(static_cast<void*>(cells + col), eight, 16);
}

void LineFeed(ScreenModel& s) {
  if (s.CursorRow < kScreenRows) {
    ++s.CursorRow;
    return;
  }
  s.Cells.RotateUp();
  ClearRow(s, kScreenRows);
}

// Column 80 written moves the cursor to the next row at once, as the DOS console does.
void Put(ScreenModel& s, uint8_t c) {
  s.Cells[s.CursorRow - 1][s.CursorCol - 1] = {c, s.TextAttr};
  if (++s.CursorCol > kScreenCols) {
    s.CursorCol = 1;
    LineFeed(s);
  }
}

// Sixteen bytes as sixteen cells in one attribute: eight from each half, character and
// attribute interleaved.
void ToCells(Bytes16 text, Bytes16 attrs, Bytes16 cells[2]) {
  cells[0] =
      __builtin_shufflevector(text, attrs, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  cells[1] = __builtin_shufflevector(text, attrs, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14,
                                     30, 15, 31);
}

// Printable bytes (32 and up) into cells in one attribute, sixteen at a time; returns how many
// were taken, stopping before the first byte below 32. Sixteen bytes with such a byte among
// them still go in one step: the cells from it on are written back as they were.
size_t FillPrintable(ScreenCell* cells, const uint8_t* bytes, size_t size, uint8_t attr) {
  static_assert(sizeof(ScreenCell) == 2 && offsetof(ScreenCell, Attr) == 1);
  constexpr Bytes16 kLanes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const Bytes16 attrs = Bytes16{} + attr;
  size_t n = 0;
  for (; n + 16 <= size; n += 16) {
    Bytes16 text = LoadBytes16(bytes + n), fresh[2];
    size_t first = FirstLane(text < 32);
    ToCells(text, attrs, fresh);
    void* at = cells + n;
    if (first == 16) {
      std::memcpy(at, fresh, 32);
      continue;
    }
    Bytes16 before = reinterpret_cast<Bytes16>(kLanes < static_cast<uint8_t>(first)), take[2],
            old[2];
    ToCells(before, before, take);
    std::memcpy(old, at, 32);
    for (int half = 0; half < 2; ++half)
      fresh[half] = (fresh[half] & take[half]) | (old[half] & ~take[half]);
    std::memcpy(at, fresh, 32);
    return n + first;
  }
  for (; n < size && bytes[n] >= 32; ++n) cells[n] = {bytes[n], attr};
  return n;
}

// Printable bytes, the bulk of a drawn screen, go straight into the cells a row at a time.
// Returns how many were taken.
size_t PutPrintable(ScreenModel& s, const uint8_t* bytes, size_t size) {
  size_t i = 0;
  while (i < size) {
    size_t room = std::min<size_t>(size - i, kScreenCols + 1 - s.CursorCol);
    size_t n =
        FillPrintable(&s.Cells[s.CursorRow - 1][s.CursorCol - 1], bytes + i, room, s.TextAttr);
    i += n;
    s.CursorCol += static_cast<int>(n);
    if (s.CursorCol > kScreenCols) {
      s.CursorCol = 1;
      LineFeed(s);
    }
    if (n < room) break;  // a control code or escape ends the run
  }
  return i;
}

void ClearScreenFrom(ScreenModel& s, int mode) {
  if (mode == 2) {
    ScreenCleared();
    return;
  }
  int first = mode == 0 ? s.CursorRow + 1 : 1;
  int last = mode == 0 ? kScreenRows : s.CursorRow - 1;
  for (int row = first; row <= last; ++row) ClearCells(s, row, 1, kScreenCols);
  if (mode == 0)
    ClearCells(s, s.CursorRow, s.CursorCol, kScreenCols);
  else
    ClearCells(s, s.CursorRow, 1, s.CursorCol);
}

void ClearLine(ScreenModel& s, int mode) {
  if (mode == 1)
    ClearCells(s, s.CursorRow, 1, s.CursorCol);
  else if (mode == 2)
    ClearCells(s, s.CursorRow, 1, kScreenCols);
  else
    ClearCells(s, s.CursorRow, s.CursorCol, kScreenCols);
}

// What each SGR parameter up to 47 does to the attribute: attr = attr & Keep | Set.
struct Rendition {
  uint8_t Keep = 0xFF, Set = 0;
};

constexpr auto kRenditions = [] {
  std::array<Rendition, 48> table{};
  table[0] = {0, 0x07};
  table[1] = {0xFF, 0x08};
  table[5] = {0xFF, 0x80};
  for (int colour = 0; colour < 8; ++colour) {
    table[30 + colour] = {0xF8, kAnsiToPc[colour]};
    table[40 + colour] = {0x8F, static_cast<uint8_t>(kAnsiToPc[colour] << 4)};
  }
  return table;
}();

void SelectGraphicRendition(uint8_t& attr, const Sequence& seq) {
  if (seq.count == 0) attr = 0x07;
  for (int i = 0; i < seq.count; ++i) {
    unsigned p = static_cast<unsigned>(seq.params[i]);
    if (p < kRenditions.size()) attr = (attr & kRenditions[p].Keep) | kRenditions[p].Set;
  }
}

// Whether the colour after the sequence is the same whatever it was before.
bool SetsWholeAttribute(const Sequence& seq) {
  return seq.count == 0 || std::any_of(seq.params, seq.params + seq.count, [](int p) {
           return static_cast<unsigned>(p) < kRenditions.size() && kRenditions[p].Keep == 0;
         });
}

int Param(const Sequence& seq, int i, int missing) {
  return i < seq.count && seq.params[i] != 0 ? seq.params[i] : missing;
}

void Finish(ScreenModel& s, uint8_t final, const Sequence& seq) {
  int n = Param(seq, 0, 1);
  switch (final) {
    case 'm':
      SelectGraphicRendition(s.TextAttr, seq);
      break;
    case 'H':
    case 'f':
      RowMoved();
      ScreenSetCursor(Param(seq, 1, 1), Param(seq, 0, 1));
      break;
    case 'A':
      RowMoved();
      ScreenSetCursor(s.CursorCol, s.CursorRow - n);
      break;
    case 'B':
      RowMoved();
      ScreenSetCursor(s.CursorCol, s.CursorRow + n);
      break;
    case 'C':
      ScreenSetCursor(s.CursorCol + n, s.CursorRow);
      break;
    case 'D':
      ScreenSetCursor(s.CursorCol - n, s.CursorRow);
      break;
    case 'J':
      ClearScreenFrom(s, Param(seq, 0, 0));
      break;
    case 'K':
      ClearLine(s, Param(seq, 0, 0));
      break;
    case 's':
      RowMoved();  // a row that may not be the true one would be kept
      driver.saved_col = s.CursorCol;
      driver.saved_row = s.CursorRow;
      break;
    case 'u':
      RowMoved();
      ScreenSetCursor(driver.saved_col, driver.saved_row);
      break;
    default:
      break;  // modes and anything unknown change nothing here
  }
}

void Control(ScreenModel& s, uint8_t c) {
  switch (c) {
    case 7:
      break;  // the bell only sounds
    case 8:
      if (s.CursorCol > 1) --s.CursorCol;
      break;
    case 9:
      do Put(s, ' ');
      while ((s.CursorCol - 1) % 8 != 0);
      break;
    case 10:
      LineFeed(s);
      break;
    case 12:
      ScreenCleared();
      break;
    case 13:
      s.CursorCol = 1;
      break;
    case 27:
      driver.state = State::Escape;
      break;
    default:
      Put(s, c);
      break;  // other codes show their PC glyphs
  }
}

// The digits and separators of a sequence in one loop, the parameter being built kept out of
// memory until it ends; returns the first other byte (or the end).
const uint8_t* Parameters(Sequence& seq, const uint8_t* p, const uint8_t* end) {
  int count = seq.count;
  int value = count > 0 ? seq.params[count - 1] : 0;
  for (; p < end; ++p) {
    unsigned digit = *p - unsigned{'0'};
    if (digit <= 9) {
      count = std::max(count, 1);
      value = std::min(value * 10 + static_cast<int>(digit), 9999);
    } else if (*p == ';') {
      count = std::max(count, 1);
      if (count < kMaxParams) {
        seq.params[count++ - 1] = value;
        value = 0;
      }
    } else {
      break;
    }
  }
  if (count > 0) seq.params[count - 1] = value;
  seq.count = count;
  return p;
}

bool IsFinal(uint8_t c) {
  return c >= 0x40 && c <= 0x7E;
}

// A sequence that the data holds whole, from its ESC, in one go; nullptr when it is cut by
// the end of the data or has intermediates or control codes in it, which the byte-wise
// state takes.
const uint8_t* WholeSequence(ScreenModel& s, const uint8_t* p, const uint8_t* end) {
  if (end - p < 3 || p[1] != '[') return nullptr;
  Sequence seq;
  p = Parameters(seq, p + 2, end);
  if (p == end || !IsFinal(*p)) return nullptr;
  Finish(s, *p, seq);
  return p + 1;
}

// Printable runs, control codes and whole sequences, up to the end or to a sequence that
// goes on past it.
const uint8_t* InText(ScreenModel& s, const uint8_t* p, const uint8_t* end) {
  while (p < end && driver.state == State::Text) {
    const uint8_t* next;
    if (*p >= 32)
      p += PutPrintable(s, p, static_cast<size_t>(end - p));
    else if (*p == 27 && (next = WholeSequence(s, p, end)))
      p = next;
    else if (*p == '\r' && end - p >= 2 && p[1] == '\n') {  // the line end of every line
      s.CursorCol = 1;
      LineFeed(s);
      p += 2;
    } else
      Control(s, *p++);
  }
  return p;
}

// The rest of an escape or a sequence, as far as the data goes.
const uint8_t* InEscape(ScreenModel& s, const uint8_t* p, const uint8_t* end) {
  if (driver.state == State::Escape) {
    uint8_t c = *p++;
    if (c != '[') {
      driver.state = State::Text;
      if (c >= 32)
        Put(s, c);
      else
        Control(s, c);
      return p;
    }
    driver.state = State::Sequence;
    driver.sequence = Sequence{};
  }
  p = Parameters(driver.sequence, p, end);
  if (p == end) return p;
  uint8_t c = *p++;
  if (IsFinal(c)) {
    driver.state = State::Text;
    Finish(s, c, driver.sequence);
  } else if (c < 0x20) {
    driver.state = State::Text;  // a broken sequence: the control code still acts
    Control(s, c);
  }
  // '?', '=' and other intermediates are skipped.
  return p;
}

// Renders the bytes as they come.
void Render(ScreenModel& s, const uint8_t* p, const uint8_t* end) {
  while (p < end && !watch.broken)
    p = driver.state == State::Text ? InText(s, p, end) : InEscape(s, p, end);
}

// Line feeds that leave no row of the screen as it was, wherever the cursor started: 24 at
// most only move it down, and the next 25 scroll every row out.
constexpr int kFreshFeeds = 2 * kScreenRows - 1;

// Where the last kFreshFeeds line feeds begin, right after a CR LF; nullptr when they are not
// there.
const uint8_t* TailStart(const uint8_t* begin, const uint8_t* end) {
  const void* lf = end;
  for (int feeds = 0; feeds <= kFreshFeeds; ++feeds) {
    lf = memrchr(begin, '\n', static_cast<size_t>(static_cast<const uint8_t*>(lf) - begin));
    if (lf == nullptr) return nullptr;
  }
  const uint8_t* at = static_cast<const uint8_t*>(lf);
  return at > begin && at[-1] == '\r' ? at + 1 : nullptr;
}

// The last colour sequence before `at` that sets the whole attribute, whatever it was (a
// parameter 0, or none); nullptr when none of the last few escapes is one.
const uint8_t* LastFullColour(const uint8_t* begin, const uint8_t* at) {
  for (int escapes = 0; escapes < 16; ++escapes) {
    const void* esc = memrchr(begin, 27, static_cast<size_t>(at - begin));
    if (esc == nullptr) return nullptr;
    const uint8_t* p = static_cast<const uint8_t*>(esc);
    if (at - p >= 3 && p[1] == '[') {
      Sequence seq;
      const uint8_t* last = Parameters(seq, p + 2, at);
      if (last < at && *last == 'm' && SetsWholeAttribute(seq)) return p;
    }
    at = p;
  }
  return nullptr;
}

// Whether the 's' at `at` ends a sequence, which saves the cursor: it does when the bytes
// before it that a sequence passes over lead back to an ESC [. Where they reach the start of
// the write, the state it began in decides, and any other than plain text counts as one.
bool SavesCursorAt(const uint8_t* begin, const uint8_t* at, State entry) {
  auto passed = [](uint8_t c) { return (c >= 0x20 && c <= 0x3F) || c >= 0x7F; };
  const uint8_t* p = at;
  while (p > begin && passed(p[-1])) --p;
  if (p == begin) return entry != State::Text;
  if (p[-1] != '[') return false;
  if (p - 1 == begin) return entry != State::Text;
  return p[-2] == 27;
}

bool SavesCursorBefore(const uint8_t* begin, const uint8_t* at, State entry) {
  for (const uint8_t* p = begin; p < at; ++p) {
    p = static_cast<const uint8_t*>(std::memchr(p, 's', static_cast<size_t>(at - p)));
    if (p == nullptr) return false;
    if (SavesCursorAt(begin, p, entry)) return true;
  }
  return false;
}

// A long write of many lines, as a screen file shown is, rendered from its last lines alone:
// after kFreshFeeds line feeds with the cursor moved between rows in no other way, every row
// is one those lines filled, wherever the cursor was and whatever the screen held. From what
// comes before, only the colour counts (taken from its last sequence that sets it whole) and a
// saved cursor (there must be none). Something in the last lines that moves the cursor to
// another row or saves it has the write rendered again whole. False when it was not done.
bool RenderFromTail(ScreenModel& s, const uint8_t* begin, const uint8_t* end) {
  const uint8_t* tail = TailStart(begin, end);
  if (tail == nullptr) return false;
  const uint8_t* colour = LastFullColour(begin, tail - 2);
  if (colour == nullptr || SavesCursorBefore(begin, colour, driver.state)) return false;
  const ScreenModel before = s;
  const Driver driver_before = driver;
  watch = {true, false};
  Render(s, colour, end);  // the CR LF before the tail puts the cursor at column 1
  bool done = !watch.broken;
  watch = {};
  if (!done) {
    s = before;
    driver = driver_before;
  }
  return done;
}

// Below this a write is rendered whole: looking for its last lines would cost more than it
// saves.
constexpr size_t kTailWrite = 4096;

}  // namespace

void ResetConsoleDriver() {
  driver = Driver{};
}

void ConsoleWrite(const char* data, size_t size) {
  ScreenModel& s = TheScreen();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
  if (size >= kTailWrite && RenderFromTail(s, p, p + size)) return;
  Render(s, p, p + size);
}
