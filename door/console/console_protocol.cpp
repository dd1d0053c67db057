#include "door/console/console_protocol.h"

#include <algorithm>

namespace {

// Kind, version, cursor column and row, then the cells row by row (character, attribute);
// after them the information: time left (two bytes), idle seconds (four), and the node and
// caller as texts with a length byte. All numbers little-endian.
constexpr size_t kScreenStart = 2;
constexpr size_t kCellsStart = 4;
constexpr size_t kInfoStart = kCellsStart + kScreenRows * kScreenCols * 2;

void PutText(std::string* out, const std::string& text) {
  std::string cut = text.substr(0, 255);
  out->push_back(static_cast<char>(cut.size()));
  *out += cut;
}

bool GetText(const std::string& in, size_t* at, std::string* text) {
  if (*at >= in.size()) return false;
  size_t size = static_cast<uint8_t>(in[*at]);
  if (*at + 1 + size > in.size()) return false;
  *text = in.substr(*at + 1, size);
  *at += 1 + size;
  return true;
}

uint32_t GetNumber(const std::string& in, size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(in[at + i]);
  return value;
}

void PutNumber(std::string* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

}  // namespace

std::string EncodeFrame(const ConsoleFrame& frame) {
  std::string out;
  out.reserve(kInfoStart + 80);
  out.push_back(FrameMessage);
  out.push_back(static_cast<char>(kConsoleProtocol));
  out.push_back(static_cast<char>(frame.CursorCol));
  out.push_back(static_cast<char>(frame.CursorRow));
  for (const auto& row : frame.Cells) {
    for (const ScreenCell& cell : row) {
      out.push_back(static_cast<char>(cell.Char));
      out.push_back(static_cast<char>(cell.Attr));
    }
  }
  PutNumber(&out, static_cast<uint16_t>(frame.TimeLeft), 2);
  PutNumber(&out, frame.IdleSeconds, 4);
  PutText(&out, frame.Node);
  PutText(&out, frame.Caller);
  return out;
}

bool DecodeFrame(const std::string& message, ConsoleFrame* frame) {
  if (message.size() < kInfoStart + 6 || message[0] != FrameMessage ||
      static_cast<uint8_t>(message[1]) != kConsoleProtocol)
    return false;
  frame->CursorCol = std::clamp<int>(static_cast<uint8_t>(message[2]), 1, kScreenCols);
  frame->CursorRow = std::clamp<int>(static_cast<uint8_t>(message[3]), 1, kScreenRows);
  size_t at = kCellsStart;
  for (auto& row : frame->Cells) {
    for (ScreenCell& cell : row) {
      cell.Char = static_cast<uint8_t>(message[at++]);
      cell.Attr = static_cast<uint8_t>(message[at++]);
    }
  }
  frame->TimeLeft = static_cast<int16_t>(GetNumber(message, at, 2));
  frame->IdleSeconds = GetNumber(message, at + 2, 4);
  at += 6;
  return GetText(message, &at, &frame->Node) && GetText(message, &at, &frame->Caller);
}

bool SameScreen(const std::string& a, const std::string& b) {
  return a.size() >= kInfoStart && b.size() >= kInfoStart &&
         a.compare(kScreenStart, kInfoStart - kScreenStart, b, kScreenStart,
                   kInfoStart - kScreenStart) == 0;
}

std::string WholeKeys(const std::string& bytes) {
  std::string keys;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != 0) {
      keys.push_back(bytes[i]);
    } else if (i + 1 < bytes.size()) {
      keys.push_back(0);
      keys.push_back(bytes[++i]);
    }
  }
  return keys;
}

std::string EndedText(int exit_code) {
  return std::string(1, EndedMessage) + static_cast<char>(exit_code & 0xFF);
}

std::string RefusedText(const std::string& why) {
  return std::string(1, RefusedMessage) + why;
}
