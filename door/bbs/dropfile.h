#pragma once
// Reading the BBS's drop file into DoorInfo.
#include <string>

// Reads DoorInfo.DropFilePath when it is set (its kind from its name), otherwise DOOR.SYS or
// DORINFO1.DEF in `directory` as UseDoorSys says.
void GetDorinfo(const std::string& node, const std::string& directory);
std::string GetSysDir();

// The drop-file kinds a name can give, in any letter case: DOOR32.SYS, DOOR.SYS, DORINFOn.DEF
// (n any letters or digits, as boards number it after the node).
enum class DropFileKind { Unknown, Door32Sys, DoorSys, DorinfoDef };
DropFileKind DropFileKindOf(const std::string& path);
