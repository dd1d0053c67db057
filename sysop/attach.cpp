// The console attached to one node: its frames drawn on this terminal through the door's own
// screen model and drawing, this terminal's keys sent back as the node's local keyboard.
#include <cstdio>
#include <string>

#include "door/console/console_protocol.h"
#include "platform/clock.h"
#include "platform/console_dirs.h"
#include "platform/console_socket.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "sysop/sysop.h"

namespace {

constexpr int kFirstFrameMs = 10000;
constexpr uint8_t kCtrlX = 24;
constexpr uint8_t kAltH = 0x23;        // its scan code
constexpr uint8_t kPromptAttr = 0x4F;  // bright white on red
constexpr uint8_t kKeysAttr = 0x1F;    // bright white on blue
constexpr int kKeysShownMs = 4000;
const char kKeys[] =
    " F1-F9 status pages  F10 hides them  Alt-D snoop  Ctrl-C leave  Ctrl-X end node";

enum class Outcome { Attached, Left, Ended, Refused, Lost };

struct Session {
  int Fd = -1;
  std::string Node;
  std::string User;  // who runs the node
  ConsoleFrame Frame;
  bool HaveFrame = false;
  bool Confirming = false;  // Ctrl-X asked whether to end the node
  int64_t KeysUntil = 0;    // the console's keys shown over the last row until then (Alt-H)
  int EndCode = -1;         // the node's exit code, once it said
  std::string Refusal;
};

void Overlay(int row, uint8_t attr, const std::string& text) {
  ScreenCell* cells = TheScreen().Cells[row - 1];
  for (int col = 0; col < kScreenCols; ++col)
    cells[col] = {static_cast<uint8_t>(col < static_cast<int>(text.size()) ? text[col] : ' '),
                  attr};
}

// The newest frame, the question over its last row while one is asked, and a line of help
// below it where the terminal has room.
void Show(Session& session) {
  int cols = 0, rows = 0;
  SysopTerminalSize(&cols, &rows);
  if (cols < kScreenCols || rows < kScreenRows) {
    ScreenSetTextAttr(0x07);
    ScreenClear();
    Overlay(1, 0x07, "The console needs a terminal of 80 columns and 25 rows or more;");
    Overlay(2, 0x07,
            "this one has " + std::to_string(cols) + " by " + std::to_string(rows) +
                ". Make it larger, or press Ctrl-C to leave.");
    ScreenSetCursor(1, 3);
    ScreenFlush();
    return;
  }
  if (!session.HaveFrame) return;
  ScreenModel& screen = TheScreen();
  for (int row = 0; row < kScreenRows; ++row)
    std::copy(session.Frame.Cells[row], session.Frame.Cells[row] + kScreenCols, screen.Cells[row]);
  ScreenSetCursor(session.Frame.CursorCol, session.Frame.CursorRow);
  if (session.Confirming) {
    Overlay(kScreenRows - 1, kPromptAttr,
            " End node " + session.Node +
                " now? The door ends for its caller at once, with exit code 255 (as");
    Overlay(kScreenRows, kPromptAttr,
            " Ctrl-Break does); what comes next for the caller is the BBS's choice.   [y/N] ");
    ScreenSetCursor(kScreenCols - 1, kScreenRows);
  } else if (MonotonicMs() < session.KeysUntil) {
    Overlay(kScreenRows, kKeysAttr, kKeys);
  }
  if (rows > kScreenRows)
    SysopTerminalText(kScreenRows + 1, "Node " + session.Node + " (" + session.User + ")  " +
                                           session.Frame.Caller +
                                           "   Ctrl-C leaves   Ctrl-X ends the node   Alt-H keys");
  ScreenFlush();
}

// A node that is gone is noticed by reading, which still gives what it said before it went.
void Send(Session& session, const std::string& message) {
  SendMessage(session.Fd, message);
}

// What the node sent; false once it is gone.
bool ReadNode(Session& session) {
  std::string message;
  for (;;) {
    int got = ReceiveMessage(session.Fd, &message);
    if (got == 0) return true;
    if (got < 0) return false;
    if (message[0] == EndedMessage && message.size() > 1) {
      session.EndCode = static_cast<uint8_t>(message[1]);
      return false;
    }
    if (message[0] == RefusedMessage) {
      session.Refusal = message.substr(1);
      return false;
    }
    if (DecodeFrame(message, &session.Frame)) {
      session.HaveFrame = true;
      Show(session);
      Send(session, std::string(1, AckMessage));
    }
  }
}

// This terminal's keys: Ctrl-X asks, y ends the node, the rest go to the node as typed.
void ReadKeys(Session& session) {
  std::string keys(1, KeysMessage);
  Keyboard& keyboard = TheKeyboard();
  while (keyboard.KeyPressed()) {
    uint8_t key = keyboard.ReadKey();
    if (key == 0) {
      uint8_t scan = keyboard.ReadKey();
      if (scan == kAltH) {
        session.KeysUntil = MonotonicMs() + kKeysShownMs;
        continue;
      }
      keys += '\0';
      keys += static_cast<char>(scan);
    } else if (session.Confirming) {
      session.Confirming = false;
      if (key == 'y' || key == 'Y') Send(session, std::string(1, BreakMessage));
    } else if (key == kCtrlX) {
      session.Confirming = true;
    } else {
      keys += static_cast<char>(key);
    }
  }
  if (keys.size() > 1) Send(session, keys);
  Show(session);
}

// Until the keys shown over the last row are due to go, -1 when none are shown.
int KeysLeftMs(const Session& session) {
  int64_t left = session.KeysUntil - MonotonicMs();
  return left > 0 ? static_cast<int>(left) : -1;
}

Outcome Run(Session& session) {
  for (;;) {
    int keys_left = KeysLeftMs(session);
    int ready = WaitReadable({session.Fd, TheKeyboard().PollFd()}, keys_left);
    if (ready < 0 && keys_left >= 0) Show(session);  // the keys' time is up
    if (ready == 0 && !ReadNode(session))
      return session.Refusal.empty() ? Outcome::Ended : Outcome::Refused;
    ReadKeys(session);
    if (TakeCtrlBreak()) return Outcome::Left;
  }
}

// Waits for the node's first answer before taking over the terminal, so that a refusal or a
// node that does not answer is said on the plain terminal.
Outcome FirstAnswer(Session& session) {
  if (WaitReadable({session.Fd}, kFirstFrameMs) != 0) return Outcome::Lost;
  std::string message;
  if (ReceiveMessage(session.Fd, &message) <= 0) return Outcome::Ended;
  if (message[0] == RefusedMessage) {
    session.Refusal = message.substr(1);
    return Outcome::Refused;
  }
  if (message[0] == EndedMessage) return Outcome::Ended;
  if (!DecodeFrame(message, &session.Frame)) {
    session.Refusal = "it speaks another console protocol.";
    return Outcome::Refused;
  }
  session.HaveFrame = true;
  return Outcome::Attached;
}

// The one running node `node` of `user` (any user when empty) among the endpoints, connected
// and its process checked; -1 after saying why there is none.
int ConnectOne(const std::string& data_dir, const std::string& door_dir, const std::string& node,
               const std::string& user, uid_t* owner) {
  std::vector<NodeEndpoint> endpoints;
  std::vector<std::string> others, running;
  if (!FindEndpoints(data_dir, &endpoints, &others)) return -1;
  int fd = -1;
  bool refused = false;
  for (const NodeEndpoint& endpoint : endpoints) {
    if (endpoint.Node != node || (!user.empty() && UserName(endpoint.Owner) != user)) continue;
    std::string error;
    bool gone = false;
    int next = ConnectNode(endpoint, &error, &gone);
    if (next < 0) {
      if (!gone) std::fprintf(stderr, "kabloom-sysop: node %s: %s\n", node.c_str(), error.c_str());
      refused = refused || !gone;
      continue;
    }
    running.push_back(UserName(endpoint.Owner));
    if (fd >= 0) CloseConsole(fd);
    fd = next;
    *owner = endpoint.Owner;
  }
  if (running.size() > 1) {
    std::fprintf(stderr, "kabloom-sysop: node %s runs as %s: say which with --user\n", node.c_str(),
                 UserList(running).c_str());
    CloseConsole(fd);
    return -1;
  }
  if (fd >= 0 || refused) return fd;
  std::string as = user.empty() ? "" : " as " + user;
  std::fprintf(stderr, "kabloom-sysop: node %s is not running%s from %s\n", node.c_str(),
               as.c_str(), door_dir.c_str());
  if (!others.empty())
    std::fprintf(stderr,
                 "kabloom-sysop: the nodes of %s are not looked at: only their user and root may "
                 "attach to them\n",
                 UserList(others).c_str());
  return -1;
}

}  // namespace

int AttachNode(const std::string& data_dir, const std::string& door_dir, const std::string& node,
               const std::string& user) {
  Session session;
  session.Node = node;
  uid_t owner = 0;
  session.Fd = ConnectOne(data_dir, door_dir, node, user, &owner);
  if (session.Fd < 0) return 1;
  session.User = UserName(owner);
  Outcome outcome = FirstAnswer(session);
  if (outcome == Outcome::Attached) {
    if (!AttachSysopTerminal()) {
      std::fprintf(stderr,
                   "kabloom-sysop: attaching needs a terminal as standard input and "
                   "output\n");
      CloseConsole(session.Fd);
      return 1;
    }
    // Without a row below the node's screen for the help, the keys are shown for a moment.
    int cols = 0, rows = 0;
    SysopTerminalSize(&cols, &rows);
    if (rows <= kScreenRows) session.KeysUntil = MonotonicMs() + kKeysShownMs;
    Show(session);
    Send(session, std::string(1, AckMessage));
    outcome = Run(session);
    DetachSysopTerminal();
  }
  CloseConsole(session.Fd);
  switch (outcome) {
    case Outcome::Left:
      std::printf("Left the console of node %s; the node runs on.\n", node.c_str());
      return 0;
    case Outcome::Refused:
      std::fprintf(stderr, "kabloom-sysop: node %s refused the console: %s\n", node.c_str(),
                   session.Refusal.c_str());
      return 1;
    case Outcome::Lost:
      std::fprintf(stderr, "kabloom-sysop: node %s does not answer\n", node.c_str());
      return 1;
    default:
      break;
  }
  if (session.EndCode >= 0)
    std::printf("Node %s has ended (exit code %d).\n", node.c_str(), session.EndCode);
  else
    std::printf("Node %s has ended.\n", node.c_str());
  return 0;
}
