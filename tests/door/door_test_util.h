#pragma once
// Scratch directories and clock helpers for the door runtime's tests.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "door/console/input.h"
#include "platform/clock.h"

class ScratchDir {
 public:
  ScratchDir() {
    char name[] = "/tmp/kabloom-door-XXXXXX";
    path_ = mkdtemp(name);
    path_ += '/';
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ + name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(path_ + name); }

 private:
  std::string path_;
};

// Marks the clock's present slot and minute as already handled, so that the next check
// runs no duties until the clock moves on.
inline void SettleClock() {
  DosTime now = TheClock().Time();
  LastSlot = static_cast<uint16_t>((now.Minute * 60 + now.Second) / 5);
  LastMinute = static_cast<uint16_t>(now.Hour * 60 + now.Minute);
}
