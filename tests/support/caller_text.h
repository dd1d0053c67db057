#pragma once
// Reading what a caller received: the text a terminal shows, and how often a piece occurs.
#include <cctype>
#include <string>

// The bytes without CSI escape sequences.
inline std::string WithoutEscapes(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[i]))) ++i;
      continue;
    }
    text += bytes[i];
  }
  return text;
}

// The occurrences of `piece` in `text`, overlapping ones included.
inline int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}
