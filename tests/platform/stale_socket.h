#pragma once
// A socket file as a killed process leaves it: bound at `path`, then closed, so that nothing
// listens there.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

inline bool MakeStaleSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return bound;
}
