// The nodes' endpoints of a door directory, found and checked before anything is sent to
// them: a directory of the node's user that nobody else may write, a socket of that user, and
// a process of that user listening on it.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "door/console/console_protocol.h"
#include "platform/console_dirs.h"
#include "platform/console_socket.h"
#include "sysop/sysop.h"

namespace {

void LeftOut(const std::string& what) {
  std::fprintf(stderr, "kabloom-sysop: left out %s\n", what.c_str());
}

void AddOnce(std::vector<std::string>* users, const std::string& user) {
  if (std::find(users->begin(), users->end(), user) == users->end()) users->push_back(user);
}

}  // namespace

bool FindEndpoints(const std::string& data_dir, std::vector<NodeEndpoint>* endpoints,
                   std::vector<std::string>* others) {
  std::vector<ConsoleDir> dirs;
  std::vector<std::string> ignored;
  std::string error;
  if (!FindConsoleDirs(data_dir, kConsoleDirPrefix, &dirs, &ignored, &error)) {
    std::fprintf(stderr, "kabloom-sysop: %s\n", error.c_str());
    return false;
  }
  for (const std::string& why : ignored) LeftOut(why);
  endpoints->clear();
  for (const ConsoleDir& dir : dirs) {
    if (EffectiveUser() != 0 && dir.Owner != EffectiveUser()) {
      AddOnce(others, UserName(dir.Owner));
      continue;
    }
    std::vector<std::string> names;
    if (!ListDirectory(dir.Path, kConsoleSocketPrefix, &names, &error)) LeftOut(error);
    for (const std::string& name : names) {
      std::string why = CheckEndpoint(dir, name);
      if (!why.empty())
        LeftOut(dir.Path + "/" + name + ": " + why);
      else
        endpoints->push_back(
            {name.substr(std::strlen(kConsoleSocketPrefix)), dir.Path + "/" + name, dir.Owner});
    }
  }
  std::stable_sort(endpoints->begin(), endpoints->end(),
                   [](const NodeEndpoint& a, const NodeEndpoint& b) { return a.Node < b.Node; });
  return true;
}

int ConnectNode(const NodeEndpoint& endpoint, std::string* error, bool* gone) {
  int err = 0;
  int fd = ConnectConsole(endpoint.Path, error, &err);
  *gone = fd < 0 && (err == ECONNREFUSED || err == ENOENT);
  if (fd < 0) return -1;
  uid_t peer = 0;
  bool known = PeerUser(fd, &peer);
  if (known && peer == endpoint.Owner) return fd;
  CloseConsole(fd);
  *error = "the process listening on " + endpoint.Path +
           (known ? " runs as user " + UserName(peer) : " is of a user the system does not tell") +
           ", not as " + UserName(endpoint.Owner) + ", whose directory it is in";
  return -1;
}

std::string UserList(const std::vector<std::string>& users) {
  std::string text;
  for (size_t i = 0; i < users.size(); ++i)
    text += (i == 0 ? "" : i + 1 == users.size() ? " and " : ", ") + users[i];
  return text;
}
