#include "door/console/writer.h"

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

std::string WithLineEnd(const std::string& text) {
  return Cut(text + "\r\n", 255);
}

// One character of the caller's text: to the line and, mirrored, to the local console.
void PutChar(uint8_t c) {
  if (!Local()) {
    SendChar(c);
    if (Snoop && c != kBel) LocalChar(c);
  } else {
    LocalChar(c);
  }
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
  for (char c : ColorSequence(background, foreground, blink)) {
    if (!Local()) SendChar(static_cast<uint8_t>(c));
    LocalChar(static_cast<uint8_t>(c));
  }
}

void DoorWrite(const std::string& text, const std::string& line_end, uint8_t background,
               uint8_t foreground, uint8_t blink) {
  std::string out = line_end == "CrLf" ? WithLineEnd(text) : text;
  PeriodicCheck();
  SelectColor(background, foreground, blink);
  for (char c : out) PutChar(static_cast<uint8_t>(c));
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

void ClearScreen() {
  ScreenSetTextAttr(0x07);
  if (StatusLineOn) {
    if (!Local()) SendChar('\f');
    if (Snoop) {
      for (int row = 1; row <= 23; ++row) {
        ScreenSetCursor(1, row);
        ScreenClearToEol();
      }
    }
    ScreenSetCursor(1, 1);
  } else if (DoorInfo.Graphics != Ascii) {
    WriteText(0, 15, 0, "\x1b[2J");
  } else {
    ScreenClear();
    if (!Local()) SendChar('\f');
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

void WriteRaw(int add_line_end, uint8_t background, uint8_t foreground, uint8_t blink,
              const std::string& text) {
  std::string out = add_line_end == 1 ? WithLineEnd(text) : text;
  PeriodicCheck();
  SelectColor(background, foreground, blink);
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 3 < out.size() && UpperCase(out.substr(i + 1, 3)) == "[2J") {
      out.replace(i, 4, 4, '\0');
      ClearScreen();
    }
    PutChar(static_cast<uint8_t>(out[i]));
    if (!OutBuffOn && !Local()) WaitOutputReady();
  }
  PeriodicCheck();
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
