#pragma once
// The kernel's name for a running process (its /proc comm): the test program's own name, or the
// emulator's when the tests of a cross build run under qemu-user.
#include <sys/types.h>

#include <fstream>
#include <string>

inline std::string ProcessName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}
