#pragma once
// The process's own standard output and error, for what is said outside the door's console:
// the usage, the version, and why a start failed.
#include <string>

void WriteStandardOutput(const std::string& text);
void WriteStandardError(const std::string& text);
// Says `text` on standard error when it is a terminal and, when `on_output`, on standard
// output when that is a terminal too (once when both are the same terminal).
void SayOnTerminals(const std::string& text, bool on_output);
