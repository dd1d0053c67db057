#include "door/bbs/helpers.h"

#include "door/bbs/startup.h"
#include "door/bbs/termination.h"
#include "door/console/input.h"
#include "door/console/writer.h"
#include "door/door_info.h"
#include "platform/files.h"

namespace {

bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

}  // namespace

std::string NameCase(const std::string& text) {
  std::string result = text;
  for (size_t i = 0; i < result.size(); ++i) {
    char& c = result[i];
    bool word_start = i == 0 || result[i - 1] == ' ' || result[i - 1] == '-';
    if (word_start && IsLower(c)) c = static_cast<char>(c - 'a' + 'A');
    if (!word_start && IsUpper(c)) c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string UpperCase(const std::string& text) {
  std::string result = text;
  for (char& c : result) c = UpperChar(c);
  return result;
}

char UpperChar(char c) {
  return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string TrimBlanks(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string FlagText(uint8_t flags) {
  std::string text;
  for (int bit = 0; bit < 8; ++bit) text += (flags >> bit) & 1 ? 'X' : '-';
  return text;
}

std::string SpeedFigure(const std::string& baud_text) {
  size_t blank = baud_text.find(' ');
  return blank == std::string::npos ? "" : baud_text.substr(0, blank);
}

// Paths are never cut to the old DOS lengths: a Linux path may be longer, and a cut one names
// another file.
bool FileExists(const std::string& name) {
  return !name.empty() && FindFirst(name);
}

std::string CheckDir(const std::string& directory) {
  std::string dir = directory;
  if (!dir.empty() && IsSeparator(dir.back())) dir.pop_back();
  std::string remembered;
  if (GetCurrentDir(&remembered) != 0)
    TerminateAtStart(DirectoryError,
                     "the current directory: " + PathProblem(".", PathUse::EnterDir));
  if (!dir.empty() && ChangeDir(dir) != 0) {
    WriteLine(0, 15, 0, "A Directory Change error has occured trying to locate");
    WriteLine(0, 10, 0, dir);
    if (DebugEnabled) Delay(2000);
    std::string problem = PathProblem(dir, PathUse::EnterDir);
    TerminateAtStart(DirectoryError,
                     FullPath(dir) + ": " + (problem.empty() ? "cannot be entered" : problem));
  }
  ChangeDir(remembered);
  return dir + "/";
}

std::string AddBackslash(const std::string& directory) {
  if (!directory.empty() && IsSeparator(directory.back())) return directory;
  return directory + "/";
}

int32_t DropNumber(const std::string& text, int* error) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) i = text.size();
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t digits_start = i;
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') break;
    if (value * 10 + (c - '0') > limit) break;  // out of range: this digit is the bad one
    value = value * 10 + (c - '0');
  }
  bool bad = i < text.size() || i == digits_start;
  if (error) *error = bad ? static_cast<int>(i) + 1 : 0;
  if (bad) return 0;
  return static_cast<int32_t>(negative ? -value : value);
}

std::string ShownName(const std::string& name) {
  std::string shown = name;
  for (char& c : shown) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = '?';
  }
  return shown;
}
