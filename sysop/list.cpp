// The running nodes of a door directory: each endpoint asked for one frame.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "door/console/console_protocol.h"
#include "platform/console_dirs.h"
#include "platform/console_socket.h"
#include "sysop/sysop.h"

namespace {

constexpr int kAnswerMs = 3000;

std::string Idle(uint32_t seconds) {
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  else
    std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
  return text;
}

// What follows the node and its user on the node's line; empty when nothing listens there
// any more (a node that was killed).
std::string NodeInfo(const NodeEndpoint& endpoint) {
  std::string error;
  bool gone = false;
  int fd = ConnectNode(endpoint, &error, &gone);
  if (fd < 0) return gone ? "" : "(cannot attach: " + error + ")";
  std::string message;
  std::string info = "(busy: no answer)";
  if (WaitReadable({fd}, kAnswerMs) == 0 && ReceiveMessage(fd, &message) > 0) {
    ConsoleFrame frame;
    if (DecodeFrame(message, &frame)) {
      char text[160];
      std::snprintf(text, sizeof text, "%-35s %5d min  %s", frame.Caller.c_str(), frame.TimeLeft,
                    Idle(frame.IdleSeconds).c_str());
      info = text;
    } else if (message[0] == RefusedMessage) {
      info = "(refused: " + message.substr(1) + ")";
    } else {
      info = message[0] == EndedMessage ? "" : "(speaks another console protocol)";
    }
  }
  CloseConsole(fd);
  return info;
}

}  // namespace

int ListNodes(const std::string& data_dir, const std::string& door_dir) {
  std::vector<NodeEndpoint> endpoints;
  std::vector<std::string> others;
  if (!FindEndpoints(data_dir, &endpoints, &others)) return 1;
  struct Line {
    std::string Node, User, Info;
  };
  std::vector<Line> lines;
  size_t width = 4;
  for (const NodeEndpoint& endpoint : endpoints) {
    Line line{endpoint.Node, UserName(endpoint.Owner), NodeInfo(endpoint)};
    if (line.Info.empty()) continue;
    width = std::max(width, line.User.size());
    lines.push_back(line);
  }
  if (lines.empty()) {
    std::printf("No node is running from %s\n", door_dir.c_str());
  } else {
    int user_width = static_cast<int>(width);
    std::printf("%-4s  %-*s  %-35s %9s  %s\n", "Node", user_width, "User", "Caller", "Time left",
                "Idle");
    for (const Line& line : lines)
      std::printf("%-4s  %-*s  %s\n", line.Node.c_str(), user_width, line.User.c_str(),
                  line.Info.c_str());
  }
  if (!others.empty())
    std::fprintf(stderr,
                 "kabloom-sysop: the nodes of %s are not listed: only their user and root may "
                 "watch them\n",
                 UserList(others).c_str());
  return 0;
}

std::string DataDirOf(const std::string& door_dir) {
  std::string dir = door_dir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir == "/" ? dir : dir + "/";
}

std::string NodeNumberOf(const std::string& text) {
  return text.size() == 1 ? "0" + text : text;
}
