// The running nodes of a door directory: each endpoint asked for one frame.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "door/console/console_protocol.h"
#include "platform/clock.h"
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

// What follows the node and its user on its line, from the node's first answer; empty when
// the node said that it ends.
std::string AnswerInfo(int fd) {
  std::string message;
  if (ReceiveMessage(fd, &message) <= 0) return "";
  ConsoleFrame frame;
  if (DecodeFrame(message, &frame)) {
    char text[160];
    std::snprintf(text, sizeof text, "%-35s %5d min  %s", frame.Caller.c_str(), frame.TimeLeft,
                  Idle(frame.IdleSeconds).c_str());
    return text;
  }
  if (message[0] == RefusedMessage) return "(refused: " + message.substr(1) + ")";
  return message[0] == EndedMessage ? "" : "(speaks another console protocol)";
}

// The information of every endpoint's line, asked of all of them at once and awaited together
// for kAnswerMs at most, so that nodes that do not answer cost that time only once. Empty
// where nothing listens any more (a node that was killed) or the node ends.
std::vector<std::string> NodeInfos(const std::vector<NodeEndpoint>& endpoints) {
  std::vector<std::string> infos(endpoints.size());
  std::vector<int> fds(endpoints.size(), -1);
  for (size_t i = 0; i < endpoints.size(); ++i) {
    std::string error;
    bool gone = false;
    fds[i] = ConnectNode(endpoints[i], &error, &gone);
    infos[i] = fds[i] >= 0 ? "(busy: no answer)" : gone ? "" : "(cannot attach: " + error + ")";
  }
  int64_t deadline = MonotonicMs() + kAnswerMs;
  for (int64_t now = MonotonicMs(); now < deadline; now = MonotonicMs()) {
    std::vector<int> waiting;
    std::vector<size_t> which;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i] < 0) continue;
      waiting.push_back(fds[i]);
      which.push_back(i);
    }
    int ready = waiting.empty() ? -1 : WaitReadable(waiting, static_cast<int>(deadline - now));
    if (ready < 0) break;
    size_t i = which[static_cast<size_t>(ready)];
    infos[i] = AnswerInfo(fds[i]);
    CloseConsole(fds[i]);
    fds[i] = -1;
  }
  for (int fd : fds) CloseConsole(fd);
  return infos;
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
  std::vector<std::string> infos = NodeInfos(endpoints);
  for (size_t i = 0; i < endpoints.size(); ++i) {
    Line line{endpoints[i].Node, UserName(endpoints[i].Owner), infos[i]};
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
