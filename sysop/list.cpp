// The running nodes of a door directory: each endpoint asked for one frame.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "door/console/console_protocol.h"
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

// One node's line; empty when nothing listens there any more (a node that was killed).
std::string NodeLine(const std::string& path, const std::string& node) {
  std::string error;
  int err = 0;
  int fd = ConnectConsole(path, &error, &err);
  if (fd < 0)
    return err == ECONNREFUSED || err == ENOENT ? "" : node + "    (cannot attach: " + error + ")";
  std::string message;
  std::string line = node + "    (busy: no answer)";
  if (WaitReadable({fd}, kAnswerMs) == 0 && ReceiveMessage(fd, &message) > 0) {
    ConsoleFrame frame;
    if (DecodeFrame(message, &frame)) {
      char text[160];
      std::snprintf(text, sizeof text, "%-4s  %-35s %5d min  %s", frame.Node.c_str(),
                    frame.Caller.c_str(), frame.TimeLeft, Idle(frame.IdleSeconds).c_str());
      line = text;
    } else if (message[0] == RefusedMessage) {
      line = node + "    (refused: " + message.substr(1) + ")";
    } else {
      line = message[0] == EndedMessage ? "" : node + "    (speaks another console protocol)";
    }
  }
  CloseConsole(fd);
  return line;
}

}  // namespace

int ListNodes(const std::string& console_dir, const std::string& door_dir) {
  std::vector<std::string> names;
  std::string error;
  if (!ListDirectory(console_dir, kConsoleSocketPrefix, &names, &error)) {
    std::fprintf(stderr,
                 "kabloom-sysop: %s\n(only the user who runs the door, and root, may watch its "
                 "nodes)\n",
                 error.c_str());
    return 1;
  }
  std::vector<std::string> lines;
  for (const std::string& name : names) {
    std::string line =
        NodeLine(console_dir + "/" + name, name.substr(std::strlen(kConsoleSocketPrefix)));
    if (!line.empty()) lines.push_back(line);
  }
  if (lines.empty()) {
    std::printf("No node is running from %s\n", door_dir.c_str());
    return 0;
  }
  std::printf("%-4s  %-35s %9s  %s\n", "Node", "Caller", "Time left", "Idle");
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return 0;
}

std::string ConsoleDirOf(const std::string& door_dir) {
  std::string dir = door_dir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir + "/" + kConsoleDirName;
}

std::string NodeNumberOf(const std::string& text) {
  return text.size() == 1 ? "0" + text : text;
}
