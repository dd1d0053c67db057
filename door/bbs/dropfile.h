#pragma once
// Reading the BBS's drop file into DoorInfo.
#include <string>

void GetDorinfo(const std::string& node, const std::string& directory);
std::string GetSysDir();
