#pragma once
// Small shared pieces of the game: the yes/no prompt and number formatting.
#include <cstdint>
#include <string>

char AskYesNo(char default_letter, bool line_end);
std::string FormatNumber(int32_t value, int width);
std::string PadRight(const std::string& text, int width);
