#pragma once
// The process's own standard output and error, for what is said outside the door's console:
// the usage, the version, and why a start failed.
#include <string>

void WriteStandardOutput(const std::string& text);
void WriteStandardError(const std::string& text);
bool StandardErrorIsTerminal();
