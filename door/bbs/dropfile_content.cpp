#include "door/bbs/dropfile_content.h"

#include <cctype>
#include <string>
#include <vector>

#include "door/bbs/helpers.h"
#include "platform/files.h"

namespace {

// More lines or bytes than the longest layout can have (with a few empty lines after it): not
// a drop file. A device or a pipe (no size) is not read at all.
constexpr size_t kMostLines = 64;
constexpr int64_t kMostBytes = 16384;

// The file's lines, trimmed; empty when it cannot be read or cannot be a drop file.
std::vector<std::string> ContentLines(const std::string& path) {
  int64_t size = 0;
  if (!FindFirst(path, &size) || size <= 0 || size > kMostBytes) return {};
  TextFile file;
  if (file.Open(path) != 0) return {};
  std::vector<std::string> lines;
  while (!file.Eof()) {
    if (lines.size() == kMostLines || file.Error() != 0) return {};
    lines.push_back(TrimBlanks(file.ReadLine()));
  }
  if (file.Error() != 0) return {};
  return lines;
}

size_t WithoutTrailingEmpty(const std::vector<std::string>& lines) {
  size_t n = lines.size();
  while (n > 0 && lines[n - 1].empty()) --n;
  return n;
}

bool IsNumber(const std::string& text) {
  int error = 0;
  DropNumber(text, &error);
  return !text.empty() && error == 0;
}

// Line n (from 1), empty past the end.
const std::string& Line(const std::vector<std::string>& lines, size_t n) {
  static const std::string none;
  return n <= lines.size() ? lines[n - 1] : none;
}

bool AllNumbers(const std::vector<std::string>& lines, std::initializer_list<size_t> which) {
  for (size_t n : which)
    if (!IsNumber(Line(lines, n))) return false;
  return true;
}

// "COM" and a digit, then `tail` and nothing else.
bool IsPortLine(const std::string& line, const std::string& tail) {
  return line.size() == 4 + tail.size() && line.compare(0, 3, "COM") == 0 &&
         std::isdigit(static_cast<unsigned char>(line[3])) &&
         line.compare(4, tail.size(), tail) == 0;
}

bool LooksLikeDoor32(const std::vector<std::string>& lines) {
  const std::string& comm = Line(lines, 1);
  return WithoutTrailingEmpty(lines) == 11 && comm.size() == 1 && comm[0] >= '0' &&
         comm[0] <= '2' && AllNumbers(lines, {2, 3, 5, 8, 9, 10, 11});
}

bool LooksLikeDoorSys(const std::vector<std::string>& lines) {
  auto layout_length = [](size_t n) { return n == 31 || n == 52 || n == 53; };
  const std::string& port = Line(lines, 1);
  return (IsPortLine(port, ":") || IsPortLine(port, "")) &&
         (layout_length(lines.size()) || layout_length(WithoutTrailingEmpty(lines))) &&
         !Line(lines, 10).empty();
}

bool LooksLikeDorinfo(const std::vector<std::string>& lines) {
  size_t n = WithoutTrailingEmpty(lines);
  return (n == 12 || n == 13) && IsPortLine(Line(lines, 4), "") && !Line(lines, 7).empty() &&
         AllNumbers(lines, {10, 11, 12});
}

// The first word of a text, upper-cased.
std::string FirstWord(const std::string& text) {
  std::string trimmed = TrimBlanks(text);
  return UpperCase(trimmed.substr(0, trimmed.find(' ')));
}

}  // namespace

DropFileKind DropFileKindOfContent(const std::string& path) {
  std::vector<std::string> lines = ContentLines(path);
  if (LooksLikeDoor32(lines)) return DropFileKind::Door32Sys;
  if (LooksLikeDoorSys(lines)) return DropFileKind::DoorSys;
  if (LooksLikeDorinfo(lines)) return DropFileKind::DorinfoDef;
  return DropFileKind::Unknown;
}

Door32Board Door32BoardOf(const std::string& line4) {
  std::string board = FirstWord(line4);
  if (board == "SYNCHRONET") return Door32Board::Synchronet;
  if (board == "WWIV") return Door32Board::Wwiv;
  return Door32Board::Other;
}
