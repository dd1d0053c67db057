#pragma once
// What a peer of the door's line can read from its descriptor.
#include <poll.h>
#include <unistd.h>

#include <string>

// Everything that arrives on `fd` until `quiet_ms` pass without a byte.
inline std::string ReadAll(int fd, int quiet_ms = 100) {
  std::string got;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, quiet_ms) > 0) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}
