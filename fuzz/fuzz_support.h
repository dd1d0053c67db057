#pragma once
// What the fuzz targets share: a door on virtual time with a fake line and keyboard, a
// scratch directory, a reader over the input bytes, and checks that stop the run.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "door/bbs/termination.h"
#include "door/console/serial.h"
#include "door/door_info.h"
#include "game/program.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/screen.h"

// A property that fails aborts, which libFuzzer reports as a crash with the input.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

// One run of the door as a fresh process finds it: every global reset, the clock, line and
// keyboard fakes installed, and nothing that takes over the terminal the fuzzer runs in.
struct FuzzDoor {
  VirtualClock clock{1993, 2, 28, 21, 5, 0};
  FakeLine line;
  FakeKeyboard keyboard;

  FuzzDoor() {
    SetClock(&clock);
    SetLine(&line);
    SetKeyboard(&keyboard);
    ResetScreen();
    ResetDoorRuntime();
    ResetGame();
    TakeCtrlBreak();
    UseSysopTerminal = false;
  }
  ~FuzzDoor() {
    SetLine(nullptr);
    SetKeyboard(nullptr);
    SetClock(nullptr);
  }
  FuzzDoor(const FuzzDoor&) = delete;
  FuzzDoor& operator=(const FuzzDoor&) = delete;
};

// Runs a door procedure; true when it ended the program (Terminate or a run-time error).
template <typename Body>
bool EndsDoor(Body body) {
  try {
    body();
    return false;
  } catch (const DoorEnd&) {
    return true;
  }
}

inline void CheckCursorOnScreen() {
  FUZZ_CHECK(ScreenCursorCol() >= 1 && ScreenCursorCol() <= kScreenCols);
  FUZZ_CHECK(ScreenCursorRow() >= 1 && ScreenCursorRow() <= kScreenRows);
}

// A directory of this process, emptied by each run and removed at exit.
inline const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kabloom-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(ScratchDir()); });
    return std::filesystem::path(pattern);
  }();
  return dir;
}

inline void EmptyScratchDir() {
  for (const auto& entry : std::filesystem::directory_iterator(ScratchDir()))
    std::filesystem::remove_all(entry.path());
}

inline std::string ScratchFile(const std::string& name) {
  return (ScratchDir() / name).string();
}

inline void WriteScratchFile(const std::string& name, const std::string& bytes) {
  std::ofstream(ScratchFile(name), std::ios::binary) << bytes;
}

inline bool ScratchFileExists(const std::string& name) {
  return std::filesystem::exists(ScratchDir() / name);
}

inline std::string ReadScratchFile(const std::string& name) {
  std::ifstream in(ScratchFile(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The input taken from the front: switch bytes, then pieces, then the rest. Past the end it
// gives zeros and empty pieces.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string Take(size_t count) {
    count = std::min(count, size_ - at_);
    std::string piece(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return piece;
  }
  std::string Rest() { return Take(size_ - at_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Piece lengths of 1..max from a seed byte, so that a stream is cut at input-chosen points
// without spending the stream's own bytes on lengths.
class Splitter {
 public:
  Splitter(uint8_t seed, size_t max) : state_(seed * 2654435761u + 1), max_(max) {}
  size_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 16) % max_ + 1;
  }

 private:
  uint32_t state_;
  size_t max_;
};
