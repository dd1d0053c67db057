// A caller whose terminal floods the door with bytes that mean nothing to the game: the door
// reads them all, ignores them and goes on to answer the keys that follow.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include "e2e/e2e_util.h"

namespace {

constexpr int kStepMs = 20000;

// Every byte value but the game's keys (moves, Q and R in either case).
std::string Noise(size_t size) {
  const std::string keys = "12346789QqRr";
  std::string noise;
  for (size_t i = 0; noise.size() < size; ++i) {
    char c = static_cast<char>(i * 37 % 256);
    if (keys.find(c) == std::string::npos) noise += c;
  }
  return noise;
}

// Writes all of `bytes` to the caller's side while reading what the door sends meanwhile.
bool Flood(e2e::Door& door, const std::string& bytes) {
  size_t sent = 0;
  int64_t deadline = e2e::NowMs() + kStepMs;
  while (sent < bytes.size()) {
    if (e2e::NowMs() > deadline) return false;
    pollfd out{door.CallerRead(), POLLOUT, 0};
    if (poll(&out, 1, 10) > 0) {
      size_t chunk = std::min<size_t>(bytes.size() - sent, 4096);
      ssize_t n = write(door.CallerRead(), bytes.data() + sent, chunk);
      if (n > 0) sent += static_cast<size_t>(n);
    }
    if (!door.ReadSome(0)) return false;
  }
  return true;
}

TEST(FloodTest, HalfAMegabyteOfNoiseAtTheBoardIsIgnoredAndTheGameGoesOn) {
  e2e::Door door;
  ASSERT_TRUE(door.StartOnPty());
  ASSERT_TRUE(door.Expect("Press any key to continue", kStepMs)) << door.Text();
  ASSERT_TRUE(door.Type(" "));
  ASSERT_TRUE(door.Expect("Press any key to enter the field", kStepMs));
  ASSERT_TRUE(door.Type(" "));
  ASSERT_TRUE(door.Expect("Read the instructions? [y,N]: ", kStepMs));
  ASSERT_TRUE(door.Type("n"));
  ASSERT_TRUE(door.Expect("\x1b[1;20H", kStepMs));  // a taunt: the door waits for a move
  ASSERT_TRUE(door.Expect("\x1b[1;20H", kStepMs)) << door.Text();
  ASSERT_TRUE(Flood(door, Noise(512 * 1024)));
  ASSERT_TRUE(door.Type("Q"));
  ASSERT_TRUE(door.Expect(" Do you really want to quit? [Y,n]: ", kStepMs)) << door.Text();
  ASSERT_TRUE(door.Type("Y"));
  ASSERT_TRUE(door.Expect(" Play another game? [Y,n]: ", kStepMs));
  ASSERT_TRUE(door.Type("N"));
  ASSERT_TRUE(door.Expect("View scores? [Y,n]: ", kStepMs));
  ASSERT_TRUE(door.Type("N"));
  EXPECT_EQ(door.WaitExit(kStepMs), 0) << door.Text();
  EXPECT_EQ(e2e::ReadFile(door.ProgramDir() / "KABLOOM.DAT").size(), 66u);
}

}  // namespace
