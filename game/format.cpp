#include "game/format.h"

#include "door/bbs/helpers.h"
#include "door/console/input.h"
#include "door/console/writer.h"

char AskYesNo(char default_letter, bool line_end) {
  for (;;) {
    int key = static_cast<unsigned char>(UpperChar(static_cast<char>(GetKey())));
    if (key == 13) key = default_letter;
    if (key != 'Y' && key != 'N') continue;
    std::string letter(1, static_cast<char>(key));
    if (line_end) {
      WriteLine(0, 15, 0, letter);
    } else {
      WriteText(0, 15, 0, letter);
    }
    return static_cast<char>(key);
  }
}

std::string FormatNumber(int32_t value, int width) {
  std::string text = std::to_string(value);
  if (width <= 0) return text;
  size_t field = static_cast<size_t>(width);
  if (text.size() > field) text = std::string("ERROR").substr(0, field);
  return std::string(field - text.size(), ' ') + text;
}

std::string PadRight(const std::string& text, int width) {
  size_t field = width > 0 ? static_cast<size_t>(width) : 0;
  if (text.size() >= field) return text.substr(0, field);
  return text + std::string(field - text.size(), ' ');
}
