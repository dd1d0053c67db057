#include "door/bbs/info_window.h"

#include <string>

#include "door/bbs/helpers.h"
#include "door/bbs/startup.h"
#include "door/console/input.h"
#include "door/console/screen.h"
#include "door/console/serial.h"
#include "door/door_info.h"
#include "platform/screen.h"

namespace {

const char* OnOff(bool on) {
  return on ? "ON" : "OFF";
}

void Field(int label_column, int row, const std::string& label, const std::string& value) {
  FastWrite(label_column, row, MakeAttr(14, 0), label);
  FastWrite(label_column == 3 ? 13 : 54, row, MakeAttr(2, 0), value);
}

void WriteBbsType() {
  const BbsTypeFlags& type = DoorInfo.BbsType;
  uint8_t attr = MakeAttr(2, 0);
  if (type.RA200) FastWrite(54, 4, attr, "RemoteAccess V2.00");
  if (type.RA1x) FastWrite(54, 4, attr, "RemoteAccess V1.10");
  if (type.QBBS275) FastWrite(54, 4, attr, "QuickBBS V2.75");
  if (type.QBBS276) FastWrite(54, 4, attr, "QuickBBS V2.76");
}

}  // namespace

void ShowInfoWindow() {
  ScreenClear();
  ExplodeBox(1, 2, 79, 14, 15, 0, 2);
  const std::string banner = " Quillet 4.0/b1 ";
  FastWrite(5, 2, MakeAttr(15, 0), "\xB9");
  FastWrite(6, 2, MakeAttr(12, 0), banner);
  FastWrite(6 + static_cast<int>(banner.size()), 2, MakeAttr(15, 0), "\xCC");

  const DoorInfoRecord& d = DoorInfo;
  Field(3, 4, "User:", d.UserName);
  Field(42, 4, "BBS Type:", "");
  WriteBbsType();
  Field(3, 5, "Location:", d.Location);
  Field(42, 5, "Buffers:", OnOff(OutBuffOn));
  Field(3, 6, "Baud:", Cut(SpeedFigure(d.BaudText), 6));
  Field(42, 6, "Sysop Keys:", OnOff(false));  // the door installs no keys of its own
  Field(3, 7, "Security:", std::to_string(d.Security));
  Field(42, 7, "User Keys:", OnOff(false));
  Field(3, 8, "Time:", std::to_string(d.TimeLeft));
  Field(42, 8, "Local Mode:", OnOff(d.LocalMode));
  Field(3, 9, "A-Flags:", d.FlagsA);
  Field(42, 9, "Exit Path:", d.ExitPath);
  Field(3, 10, "B-Flags:", d.FlagsB);
  Field(42, 10, "Start Time:", d.StartTime);
  Field(3, 11, "C-Flags:", d.FlagsC);
  Field(42, 11, "Start Date:", d.StartDate);
  Field(3, 12, "D-Flags:", d.FlagsD);
  Field(42, 12, "Node:", d.Node);

  Delay(500);
  if (DebugEnabled) Delay(4000);
  ScreenClear();
}
