#include "door/console/status.h"

#include "door/bbs/helpers.h"
#include "door/bbs/node_status.h"
#include "door/bbs/startup.h"
#include "door/console/screen.h"
#include "door/console/writer.h"
#include "door/door_info.h"
#include "platform/screen.h"

bool StatusLineOn = false;
int StatusPage = 1;
std::string StatusTopLines[11];
std::string StatusBottomLines[11];

namespace {

constexpr size_t kPageWidth = 78;
constexpr uint8_t kStatusAttr = 0x70;

std::string Fit(const std::string& text, size_t width) {
  std::string fitted = Cut(text, width);
  fitted.resize(width, ' ');
  return fitted;
}

std::string FirstWord(const std::string& text) {
  return text.substr(0, text.find(' '));
}

std::string TrimRight(const std::string& text) {
  size_t last = text.find_last_not_of(' ');
  return last == std::string::npos ? "" : text.substr(0, last + 1);
}

std::string FieldText(char code) {
  switch (code) {
    case 'R':
      return Fit(std::to_string(DoorInfo.TimeLeft) + " Min", 8);
    case 'S':
      return Fit(std::to_string(DoorInfo.Security), 5);
    case 'C':
      return TimeText().substr(0, 5);
    case 'A':
      if (DoorInfo.Graphics == Color) return "[ANSI]";
      if (DoorInfo.Graphics == Mono) return "[MONO]";
      return std::string(6, ' ');
    case 'B':
      return Fit(FirstWord(NameCase(DoorInfo.BaudText)) + " Bps", 10);
    default:
      return "";
  }
}

void BuildPageThree() {
  StatusTopLines[3] = Cut("Program started on: " + DoorInfo.StartDate + " at " +
                              DoorInfo.StartTime.substr(0, 5) + "   Current Time : ~C   ~R Left",
                          kPageWidth);
  std::string flags = "Flags:  A:[        ]  B:[        ]  C:[        ]  D:[        ]";
  if (DoorInfo.ReadExitInfo) {
    flags = "Flags:  A:[" + DoorInfo.FlagsA + "]  B:[" + DoorInfo.FlagsB + "]  C:[" +
            DoorInfo.FlagsC + "]  D:[" + DoorInfo.FlagsD + "]";
  }
  StatusBottomLines[3] = Cut(flags + "   [Snoop " + (Snoop ? "ON" : "OFF") + "]", kPageWidth);
}

}  // namespace

void BuildStatusPages() {
  int blanks = 50 - static_cast<int>(DoorInfo.UserName.size() + DoorInfo.Location.size());
  StatusTopLines[1] =
      Cut(NameCase(ShownName(DoorInfo.UserName)) + " of " + NameCase(ShownName(DoorInfo.Location)) +
              " at ~B" + std::string(blanks > 0 ? blanks : 0, ' ') + "[Line " +
              DoorInfo.NodeNumber + "]",
          kPageWidth);
  std::string title = TrimRight(Cut(DoorInfo.ProgramTitle, 20));
  StatusBottomLines[1] = Cut(
      "Security: ~S  Time : ~R     ~A              " + std::string(20 - title.size(), ' ') + title,
      kPageWidth);
  StatusTopLines[2] = Cut("BBS Name:   " + NameCase(ShownName(DoorInfo.BbsName)), kPageWidth);
  StatusBottomLines[2] = Cut("Sysop Name: " + NameCase(ShownName(DoorInfo.SysopName)), kPageWidth);
}

std::string ReplacePlaceholders(const std::string& text) {
  std::string result = Cut(text, kPageWidth);
  for (size_t p = result.find('~'); p != std::string::npos; p = result.find('~')) {
    for (char code : {'R', 'S', 'C', 'A', 'B'}) {
      if (p + 1 < result.size() && result[p + 1] == code)
        result = Cut(result.replace(p, 2, FieldText(code)), kPageWidth);
    }
    if (p < result.size() && result[p] == '~') result[p] = '?';
  }
  return result;
}

void DrawStatusLine() {
  if (MessageCheck) CheckMessages();
  CheckRaxit();
  int column = ScreenCursorCol(), row = ScreenCursorRow();
  while (ScreenCursorRow() > 23) KeepAboveStatus();
  DrawBox(1, 24, 80, 25, 0, 7, 0);
  BuildPageThree();
  int page = StatusPage >= 1 && StatusPage <= 10 ? StatusPage : 10;
  FastWrite(2, 24, kStatusAttr, ReplacePlaceholders(StatusTopLines[page]));
  FastWrite(2, 25, kStatusAttr, ReplacePlaceholders(StatusBottomLines[page]));
  ScreenSetCursor(column, row);
}

void ResetStatus() {
  StatusLineOn = false;
  StatusPage = 1;
  for (int page = 0; page <= 10; ++page) {
    StatusTopLines[page].clear();
    StatusBottomLines[page].clear();
  }
}
