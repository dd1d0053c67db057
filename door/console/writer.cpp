#include "door/console/writer.h"

#include <algorithm>
#include <cstring>

#include "door/bbs/helpers.h"
#include "door/console/input.h"
#include "door/console/screen.h"
#include "door/console/serial.h"
#include "door/console/status.h"
#include "door/door_info.h"
#include "platform/screen.h"

ColorTriple CurrentColor;
bool Snoop = true;

namespace {

constexpr uint8_t kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t kBel = 7;

bool Local() {
  return DoorInfo.LocalMode;
}

void LocalChar(uint8_t c) {
  ConsoleWriteChar(c);
}

constexpr char kCrLf[] = "\r\n";
constexpr char kNuls[4] = {};

// The text with CR LF, cut at 255 characters.
std::string WithLineEnd(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.append(text).append("\r\n");
  if (out.size() > 255) out.resize(255);
  return out;
}

// A run of the caller's text: to the line and, mirrored unless the caller mirrors it later, to
// the local console. The bell only sounds at the caller's end.
void PutRun(const char* data, size_t size, bool mirror = true) {
  if (size == 0) return;
  if (Local()) {
    ConsoleWrite(data, size);
    return;
  }
  SendBlock(data, size);
  if (!Snoop || !mirror) return;
  while (size > 0) {
    const void* bel = std::memchr(data, kBel, size);
    size_t n = bel ? static_cast<size_t>(static_cast<const char*>(bel) - data) : size;
    ConsoleWrite(data, n);
    if (!bel) return;
    data += n + 1;
    size -= n + 1;
  }
}

// ESC [2J in either case.
bool IsClearAt(std::string_view text, size_t i) {
  return text[i] == '\x1b' && i + 3 < text.size() && text[i + 1] == '[' && text[i + 2] == '2' &&
         (text[i + 3] == 'J' || text[i + 3] == 'j');
}

// Where the first clear sequence from `from` begins, if it ends before `size`. It is found by
// its letter: a drawn screen has an escape for every change of colour, and a J seldom.
size_t FindClear(std::string_view text, size_t from, size_t size) {
  size_t found = std::string_view::npos, end = size;
  for (char letter : {'J', 'j'})
    for (size_t at = text.find(letter, from + 3); at < end; at = text.find(letter, at + 1))
      if (IsClearAt(text, at - 3)) {
        found = at - 3;
        end = at;  // the other letter counts only before this one
        break;
      }
  return found;
}

// A run of a file line, then, unless OUTBUFF=ON, room in the line's buffer waited for.
void PutRawRun(const char* data, size_t size, bool mirror = true) {
  if (size == 0) return;
  PutRun(data, size, mirror);
  if (!OutBuffOn && !Local()) WaitOutputReady();
}

void SelectColor(uint8_t background, uint8_t foreground, uint8_t blink) {
  ColorTriple requested{background, foreground, blink};
  if (requested == CurrentColor) return;
  CurrentColor = requested;
  PeriodicCheck();
  SetColor(background, foreground, blink);
}

void LocalText(uint8_t background, uint8_t foreground, uint8_t blink, const std::string& text) {
  SetColor(background, foreground, blink);
  ColorTriple saved = CurrentColor;
  SetColor(background, foreground, blink);
  for (char c : text) LocalChar(static_cast<uint8_t>(c));
  SetColor(saved.Background, saved.Foreground, saved.Blink);
}

}  // namespace

std::string ColorSequence(uint8_t background, uint8_t foreground, uint8_t blink) {
  char intensity = '0';
  if (foreground > 7) {
    foreground -= 8;
    intensity = '1';
  }
  char fg = static_cast<char>('0' + kAnsiColor[foreground & 7]);
  char bg = static_cast<char>('0' + kAnsiColor[background & 7]);
  std::string sequence = "\x1b[";
  if (blink == 1) {
    sequence += intensity;
    sequence += ";5";
  } else {
    sequence += "0;";
    sequence += intensity;
  }
  return sequence + ";3" + fg + ";4" + bg + "m";
}

void SetColor(uint8_t background, uint8_t foreground, uint8_t blink) {
  if (DoorInfo.Graphics != Color) return;
  std::string sequence = ColorSequence(background, foreground, blink);
  SendBlock(sequence.data(), sequence.size());
  ConsoleWrite(sequence);
}

void DoorWrite(const std::string& text, const std::string& line_end, uint8_t background,
               uint8_t foreground, uint8_t blink) {
  std::string out = line_end == "CrLf" ? WithLineEnd(text) : text;
  PeriodicCheck();
  SelectColor(background, foreground, blink);
  PutRun(out.data(), out.size());
  PeriodicCheck();
}

void WriteLine(uint8_t background, uint8_t foreground, uint8_t blink, const std::string& text) {
  DoorWrite(text, "CrLf", background, foreground, blink);
  if (StatusLineOn) KeepAboveStatus();
}

void WriteText(uint8_t background, uint8_t foreground, uint8_t blink, const std::string& text) {
  DoorWrite(text, "NoCrLf", background, foreground, blink);
}

void NewLine() {
  if (!Local()) {
    SendChar('\r');
    SendChar('\n');
  }
  if (Snoop || Local()) LocalOutput("\r\n");
  if (StatusLineOn) KeepAboveStatus();
}

void EraseChar(char c) {
  if (!Local()) {
    PeriodicCheck();
    SendChar('\b');
    SendChar(static_cast<uint8_t>(c));
    SendChar('\b');
  }
  LocalChar('\b');
  LocalChar(static_cast<uint8_t>(c));
  LocalChar('\b');
}

namespace {

// A clear reaches an ANSI or mono caller as ESC [2J and a cursor home, the status line shown
// or not: a BBS terminal clears and homes on a form feed or on ESC [2J alone, but a terminal
// behind a BBS's character-set conversion (xterm, tmux, a web terminal) takes the form feed
// for a line feed and leaves the cursor where it was on ESC [2J. Plain text callers get the
// form feed.
constexpr char kClearAndHome[] = "\x1b[2J\x1b[H";

// The clear to the caller only.
void SendClear() {
  if (Local()) return;
  if (DoorInfo.Graphics != Ascii)
    SendBlock(kClearAndHome, sizeof kClearAndHome - 1);
  else
    SendChar('\f');
}

}  // namespace

void ClearScreen() {
  ScreenSetTextAttr(0x07);
  if (StatusLineOn) {
    SendClear();
    if (Snoop) {
      for (int row = 1; row <= 23; ++row) {
        ScreenSetCursor(1, row);
        ScreenClearToEol();
      }
    }
    ScreenSetCursor(1, 1);
  } else if (DoorInfo.Graphics != Ascii) {
    WriteText(0, 15, 0, kClearAndHome);
  } else {
    ScreenClear();
    SendClear();
  }
}

void CursorTo(int row, int column) {
  if (row > 25 || column > 80 || DoorInfo.Graphics == Ascii) return;
  WriteText(CurrentColor.Background, CurrentColor.Foreground, CurrentColor.Blink,
            "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void LocalWriteLine(uint8_t background, uint8_t foreground, uint8_t blink,
                    const std::string& text) {
  LocalText(background, foreground, blink, WithLineEnd(text));
  if (StatusLineOn) KeepAboveStatus();
}

void LocalWrite(uint8_t background, uint8_t foreground, uint8_t blink, const std::string& text) {
  LocalText(background, foreground, blink, text);
}

namespace {

// WriteRaw, with the text's mirror left to the caller when `mirror` is false; such text holds
// no clear sequence, the caller having looked through it whole.
void SendRaw(int add_line_end, uint8_t background, uint8_t foreground, uint8_t blink,
             std::string_view text, bool mirror) {
  // With its line end the text is cut at 255 characters, the line end with it.
  size_t size = text.size(), line_end = 0;
  if (add_line_end == 1) {
    size = std::min<size_t>(size, 255);
    line_end = std::min<size_t>(2, 255 - size);
  }
  PeriodicCheck();
  SelectColor(background, foreground, blink);
  // A clear sequence goes out as four NULs, sent like any other text, and clears the
  // screen at that point.
  size_t start = 0;
  for (size_t i = mirror ? FindClear(text, 0, size) : std::string_view::npos;
       i != std::string_view::npos; i = FindClear(text, start, size)) {
    PutRawRun(text.data() + start, i - start);
    ClearScreen();
    PutRawRun(kNuls, sizeof kNuls);
    start = i + 4;
  }
  PutRawRun(text.data() + start, size - start, mirror);
  PutRawRun(kCrLf, line_end, mirror);
  PeriodicCheck();
}

}  // namespace

void WriteRaw(int add_line_end, uint8_t background, uint8_t foreground, uint8_t blink,
              std::string_view text) {
  SendRaw(add_line_end, background, foreground, blink, text, true);
}

void WriteRawRuns(std::string_view lines, size_t run) {
  // A clear sequence or a bell is mirrored where it stands, run by run.
  bool one_mirror = !Local() && Snoop &&
                    FindClear(lines, 0, lines.size()) == std::string_view::npos &&
                    lines.find('\a') == std::string_view::npos;
  for (size_t at = 0; at < lines.size();) {
    size_t end = lines.size();
    if (end - at > run) end = lines.rfind('\n', at + run - 1) + 1;
    if (end <= at) end = lines.find('\n', at) + 1;  // a line longer than a run goes whole
    SendRaw(0, 0, 15, 0, lines.substr(at, end - at), !one_mirror);
    at = end;
  }
  if (one_mirror) ConsoleWrite(lines.data(), lines.size());
}

void KeepAboveStatus() {
  int row = ScreenCursorRow();
  if (row != 24 && row != 25) return;
  int column = ScreenCursorCol();
  ScrollRegion(0, 1, 1, 80, 23);
  ScreenSetCursor(column, 23);
}

void LocalOutput(const std::string& text) {
  ConsoleWrite(text);
}

void ResetWriter() {
  CurrentColor = ColorTriple{};
  Snoop = true;
}
