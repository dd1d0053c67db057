#pragma once
// What a drop file's content says beyond its layout: its kind when its name does not tell,
// and which BBS wrote a DOOR32.SYS.
#include <string>

#include "door/bbs/dropfile.h"

// The kind a file's lines show, for a drop file under a name the door does not know (a board
// may name its file after itself). Conservative: only the layouts' unmistakable shapes count.
//   DOOR32.SYS: 11 lines, a comm type 0, 1 or 2 first, numbers where the layout has them;
//   DOOR.SYS: "COMn:" or "COMn" first, 31, 52 or 53 lines (empty trailing lines aside or not),
//     a caller's name on line 10;
//   DORINFOn.DEF: 12 or 13 lines, "COMn" on line 4, a first name on line 7, numbers on lines 10
//     to 12.
// Unknown for anything else, a missing or unreadable file included.
DropFileKind DropFileKindOfContent(const std::string& path);

// The BBSes whose DOOR32.SYS means something of its own, named by its line 4 (the BBS's name
// and version): WWIV gives the time left in seconds and, on Linux, comm type 0 even with the
// caller's socket on line 2; Synchronet's socket has its own telnet behind it.
enum class Door32Board { Other, Synchronet, Wwiv };
Door32Board Door32BoardOf(const std::string& line4);
