#include "door/console/file_display.h"

#include <string>
#include <string_view>

#include "door/bbs/helpers.h"
#include "door/bbs/startup.h"
#include "door/bbs/termination.h"
#include "door/console/input.h"
#include "door/console/serial.h"
#include "door/console/status.h"
#include "door/console/writer.h"
#include "door/door_info.h"
#include "platform/files.h"
#include "platform/screen.h"

namespace {

constexpr char kCtrlA = 1, kCtrlB = 2, kCtrlC = 3, kCtrlD = 4, kCtrlE = 5, kCtrlF = 6;
constexpr char kCtrlK = 11, kCtrlL = 12, kCtrlW = 23, kEsc = 27;

// State of one ShowFile call.
struct Display {
  uint8_t text_colour;
  uint8_t pause_mode;
  uint8_t prompt_colour;
  int line_count = 0;
  bool non_stop = false;
};

std::string ColourAnswer() {
  return DoorInfo.Graphics == Color ? "YES" : "NO";
}

std::string CtrlFValue(char letter) {
  switch (letter) {
    case 'A':
      return NameCase(ShownName(DoorInfo.UserName));
    case 'B':
      return NameCase(ShownName(DoorInfo.Location));
    case 'C':
      return "Hidden";
    case 'W':
      return NameCase(ShownName(DoorInfo.FirstName));
    case 'X':
      return ColourAnswer();
    default:
      return "N/A";
  }
}

std::string CtrlKValue(char letter) {
  switch (letter) {
    case 'I':
      return TimeText();
    case 'J':
      return DateText();
    case 'L':
    case 'N':
    case 'P':
      return "0";
    case 'O':
      return std::to_string(DoorInfo.TimeLeft);
    case 'R':
      return SpeedFigure(DoorInfo.BaudText);
    case 'W':
      return ShownName(DoorInfo.FirstName);
    case 'X':
      return ColourAnswer();
    default:
      return "N/A";
  }
}

std::string MessageText(const std::string& number) {
  if (number == "497") return "***MESSAGE*** from";
  if (number == "496") return "on node";
  if (number == "258") return "Press (RETURN) to continue:";
  return number;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Both sides get the piece; the local side only while snooping (always in a local run).
void SendPiece(const std::string& piece) {
  if (piece.empty()) return;
  if (!DoorInfo.LocalMode)
    for (char c : piece) SendChar(static_cast<uint8_t>(c));
  if (Snoop || DoorInfo.LocalMode) {
    LocalOutput(piece);
    if (StatusLineOn && ScreenCursorRow() >= 24) KeepAboveStatus();
  }
}

void RestoreTextColour(const Display& d) {
  if (d.text_colour != 0) SetColor(0, d.text_colour, 0);
}

// Returns false when the caller answered N at the More? prompt.
bool Page(Display& d) {
  if (d.prompt_colour == 0 || d.line_count < DoorInfo.ScreenLength || d.non_stop) return true;
  d.line_count = 0;
  if (d.pause_mode == 1) {
    if (StatusLineOn) KeepAboveStatus();
    SetColor(0, d.prompt_colour, 0);
    PausePrompt("---PAUSED---", d.prompt_colour);
    RestoreTextColour(d);
  } else if (d.pause_mode == 2) {
    SetColor(0, d.prompt_colour, 0);
    WriteText(0, d.prompt_colour, 0, "More? (Y,n) ");
    char answer;
    do {
      answer = UpperChar(static_cast<char>(GetKey()));
      if (answer == '\r') answer = 'Y';
    } while (answer != 'Y' && answer != 'N');
    for (int i = 0; i < 12; ++i) EraseChar(' ');
    RestoreTextColour(d);
    if (answer == 'N') return false;
  }
  return true;
}

// One non-empty line, code by code. Returns false when the display is to stop.
bool ShowLine(Display& d, const std::string& line) {
  const size_t last = line.size() - 1;
  for (size_t i = 0; i <= last; ++i) {
    std::string piece(1, line[i]);
    switch (line[i]) {
      case kCtrlA:
        piece.clear();
        while (GetKey() != '\r') {
        }
        break;
      case kCtrlB:
      case kCtrlC:
        piece.clear();
        break;
      case kCtrlD:
        piece.clear();
        d.non_stop = false;
        break;
      case kCtrlE:
        piece.clear();
        d.non_stop = true;
        break;
      case kCtrlL:
        piece.clear();
        ClearScreen();
        break;
      case kCtrlW:
        piece.clear();
        Delay(1000);
        break;
      case kCtrlF:
        // A code letter missing at the line's end ends the line.
        piece = i == last ? "" : CtrlFValue(line[++i]);
        break;
      case kCtrlK:
        if (i == last) {
          piece.clear();
          break;
        }
        ++i;
        if (line[i] == '[' || line[i] == ']') {
          size_t width = line[i] == '[' ? 2 : 3;
          if (last - i < width) {  // its digits run past the line's end: the line ends
            piece.clear();
            i = last;
            break;
          }
          std::string digits = line.substr(i + 1, width);
          if (width == 2) {
            ApplyColorCode(digits);
            piece.clear();
          } else {
            piece = MessageText(digits);
          }
          i += width;
        } else {
          piece = CtrlKValue(line[i]);
        }
        break;
    }
    if (line[i] == kEsc && last - i >= 3 && UpperCase(line.substr(i + 1, 3)) == "[2J") {
      i += 3;
      piece.clear();
      ClearScreen();
    }
    if (line[i] == kCtrlW) {
      Delay(1000);
      piece.clear();
    }
    if (i == last) piece += "\r\n";
    SendPiece(piece);
    if (i == last && !Page(d)) return false;
  }
  return true;
}

constexpr size_t kRunBytes = 8192;
constexpr size_t kRunLineLimit = 253;  // with CR LF the 255 at which WriteRaw cuts

// Whole lines with their line ends, as WriteRaw(1, ...) of each would have sent them.
void SendRun(std::string& run) {
  if (run.empty()) return;
  WriteRaw(0, 0, 15, 0, run);
  run.clear();
}

}  // namespace

void TypeFile(const std::string& file_name) {
  SetReadOnly(file_name);
  TextFile file;
  int error = file.Open(file_name);
  if (error != 0) {
    file.Close();
    WriteLine(0, 14, 0, "Error :" + std::to_string(error) + " File Not Found...");
    SetArchive(file_name);
    return;
  }
  ClearScreen();
  // The lines go out as WriteRaw sends each with its line end, gathered into runs, so that
  // the periodic check and the colour are done once a run instead of once a line. A line too
  // long for its whole line end goes alone: the next one could complete a clear sequence that
  // it began. Lines that already end with CR LF go from the file's buffer as they stand, all
  // that it holds at once (WriteRawRuns cuts them into runs and mirrors them in one write).
  std::string run;
  run.reserve(kRunBytes + 256);
  while (!file.Eof()) {
    if (std::string_view lines = file.TakeCrLfLines(kRunLineLimit); !lines.empty()) {
      SendRun(run);
      WriteRawRuns(lines, kRunBytes);
      continue;
    }
    std::string_view line = file.ReadLineView();
    if (line.size() > kRunLineLimit) {
      SendRun(run);
      WriteRaw(1, 0, 15, 0, std::string(line));
      continue;
    }
    run.append(line).append("\r\n");
    if (run.size() >= kRunBytes) SendRun(run);
  }
  SendRun(run);
  file.Close();
  SetArchive(file_name);
}

void ShowFile(uint8_t text_colour, uint8_t pause_mode, uint8_t prompt_colour,
              const std::string& file_name, const std::string& directory) {
  if (StatusLineOn) DrawStatusLine();
  Display d{text_colour > 15 ? uint8_t{0} : text_colour, pause_mode > 2 ? uint8_t{0} : pause_mode,
            prompt_colour > 15 ? uint8_t{0} : prompt_colour};
  if (DoorInfo.ReadExitInfo) {
    std::string exit_info = DoorInfo.ExitPath + "exitinfo.bbs";
    if (!FileExists(exit_info)) Terminate(ExitInfoMissing);
    RecordFile record;
    CheckIo(record.Open(exit_info, kExitInfoSize));
    CheckIo(record.Read(ExitInfoRecord));
    CheckIo(record.Close());
  }
  // An empty directory is the current one.
  std::string dir = directory.empty() ? "" : AddBackslash(directory);
  std::string name = file_name;
  if (name.find('.') == std::string::npos) {
    if (DoorInfo.Graphics == Color && FileExists(dir + name + ".ANS")) {
      name += ".ANS";
      d.text_colour = d.pause_mode = d.prompt_colour = 0;
    } else {
      name += ".ASC";
    }
  }
  // The directory is used as given (Linux names are case-sensitive); the file part is found
  // without regard to case.
  TextFile file;
  if (file.Open(dir + UpperCase(name)) != 0) {
    file.Close();
    WriteText(0, 1, 0, "ShowFile Error: missing file: ");
    WriteLine(0, 5, 0, UpperCase(dir + name));
    return;
  }
  if (d.text_colour != 0) SetColor(0, d.text_colour, 0);
  while (!file.Eof()) {
    std::string line = file.ReadLine();
    ++d.line_count;
    if (line.empty()) {
      SendPiece("\r\n");
      continue;
    }
    if (!ShowLine(d, line)) return;
  }
  file.Close();
  if (StatusLineOn) DrawStatusLine();
}

void ApplyColorCode(const std::string& code) {
  if (code.size() != 2) return;
  int background = HexDigit(code[0]);
  int foreground = HexDigit(code[1]);
  if (background < 0 || foreground < 0) return;  // not a colour: no change
  uint8_t blink = 0;
  if (background > 7) {
    background -= 8;
    blink = 1;
  }
  CurrentColor =
      ColorTriple{static_cast<uint8_t>(background), static_cast<uint8_t>(foreground), blink};
  SetColor(CurrentColor.Background, CurrentColor.Foreground, CurrentColor.Blink);
}
