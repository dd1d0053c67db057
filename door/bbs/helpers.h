#pragma once
// Small text and file helpers shared across the runtime and the game.
#include <cstdint>
#include <string>

std::string NameCase(const std::string& text);
std::string UpperCase(const std::string& text);
char UpperChar(char c);  // a to z upper-cased, nothing else changed
std::string TrimBlanks(const std::string& text);
std::string FlagText(uint8_t flags);
// The speed figure of a baud text: the text before its first blank, empty without a blank.
std::string SpeedFigure(const std::string& baud_text);
bool FileExists(const std::string& name);
// A stored or reported name as it may be shown on a screen: control characters (0 to 31 and
// 127) become "?", so that no caller can send escape sequences to another through a name.
std::string ShownName(const std::string& name);
// Proves the directory exists; returns it with a trailing separator. Ends the door with
// DirectoryError after its message when it cannot be entered.
std::string CheckDir(const std::string& directory);
// Adds the separator when the directory lacks one ('/' or '\' count).
std::string AddBackslash(const std::string& directory);
// Decimal conversion as the drop files use it: 0 unless the whole text is a number;
// `error` gets 0 or the 1-based position of the first bad character.
int32_t DropNumber(const std::string& text, int* error = nullptr);
