#pragma once
// The messages between a node and the sysop consoles attached to it, one socket message each,
// the kind in the first byte. The node sends its whole screen as a frame, only when it changed
// and only after the console acknowledged the one before; the console sends keys back.
#include <cstdint>
#include <string>

#include "platform/screen.h"

constexpr uint8_t kConsoleProtocol = 1;

// A node's endpoint: the socket NODEnn (nn the node number) in its user's directory of the
// door's data directory, CONSOLE.uid (uid the number of the Unix user who runs the node), or
// CONSOLE.uid.suffix where another user has taken that name.
constexpr const char* kConsoleDirPrefix = "CONSOLE.";
constexpr const char* kConsoleSocketPrefix = "NODE";

enum ConsoleMessage : char {
  FrameMessage = 'F',    // node: the screen and the node's information
  EndedMessage = 'E',    // node: it ends, with its exit code
  RefusedMessage = 'R',  // node: this console may not attach, and why
  AckMessage = 'A',      // console: frame drawn, ready for the next
  KeysMessage = 'K',     // console: PC keys (a character, or 0 and a scan code)
  BreakMessage = 'X',    // console: end the node as Ctrl-Break does
};

struct ConsoleFrame {
  std::string Node;          // as in the logs' names: "01"
  std::string Caller;        // as the status line shows the name
  int TimeLeft = 0;          // minutes
  uint32_t IdleSeconds = 0;  // since the caller's last key
  int CursorCol = 1;         // 1..80
  int CursorRow = 1;         // 1..25
  ScreenCell Cells[kScreenRows][kScreenCols];
};

std::string EncodeFrame(const ConsoleFrame& frame);
// False for a message that is no frame of this protocol.
bool DecodeFrame(const std::string& message, ConsoleFrame* frame);
// Whether two encoded frames show the same screen (cells and cursor), whatever the
// information beside it says.
bool SameScreen(const std::string& a, const std::string& b);

// The whole keys at the start of `bytes`: a 0 without its scan code is dropped.
std::string WholeKeys(const std::string& bytes);

std::string EndedText(int exit_code);             // the E message
std::string RefusedText(const std::string& why);  // the R message
