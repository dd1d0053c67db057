#include "platform/wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/line_fd.h"

namespace {

class VirtualWait : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock(&clock);
    SetLine(&line);
    SetKeyboard(&keyboard);
  }
  void TearDown() override {
    SetLine(nullptr);
    SetKeyboard(nullptr);
    SetClock(nullptr);
  }
  VirtualClock clock{1993, 2, 28, 23, 59, 0};
  FakeLine line;
  FakeKeyboard keyboard;
};

TEST_F(VirtualWait, IdleWaitAdvancesToTheDeadline) {
  WaitForInput(5000);
  EXPECT_EQ(clock.NowMs(), 5000);
  WaitForInput(1000);  // a deadline already past returns at once
  EXPECT_EQ(clock.NowMs(), 5000);
  PauseMs(60000);
  EXPECT_EQ(clock.Date().Month, 3);
  EXPECT_EQ(clock.NowMs(), 65000);
}

TEST_F(VirtualWait, InputWaitingReturnsAtOnce) {
  line.Type("x");
  WaitForInput(5000);
  EXPECT_EQ(clock.NowMs(), 0);
  line.Receive();
  keyboard.PressExtended(0x3B);
  WaitForInput(5000);
  EXPECT_EQ(clock.NowMs(), 0);
}

class RealWait : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    line = std::make_unique<FdLine>(sv[0], sv[0], true);
    SetLine(line.get());
  }
  void TearDown() override {
    SetLine(nullptr);
    line.reset();
    close(sv[1]);
  }
  int sv[2];
  std::unique_ptr<FdLine> line;
};

// The wait sends what the door queued and wakes for the caller's key long before its deadline.
TEST_F(RealWait, DrainsTheBufferAndWakesOnInput) {
  for (char c : std::string("prompt")) line->Transmit(static_cast<uint8_t>(c));
  std::string seen;
  std::thread caller([&] {
    char buf[16];
    ssize_t n = read(sv[1], buf, sizeof buf);
    if (n > 0) seen.assign(buf, static_cast<size_t>(n));
    ssize_t w = write(sv[1], "k", 1);
    (void)w;
  });
  int64_t start = MonotonicMs();
  WaitForInput(start + 30000);
  caller.join();
  EXPECT_LT(MonotonicMs() - start, 15000);
  EXPECT_EQ(seen, "prompt");
  ASSERT_TRUE(TheLine().CharWaiting());
  EXPECT_EQ(TheLine().Receive(), 'k');
}

TEST_F(RealWait, HangupEndsTheWaitAndTheDeadlineEndsIt) {
  int64_t start = MonotonicMs();
  WaitForInput(start + 30);
  EXPECT_GE(MonotonicMs() - start, 30);
  std::thread caller([&] {
    usleep(20000);
    shutdown(sv[1], SHUT_RDWR);
  });
  start = MonotonicMs();
  WaitForInput(start + 30000);
  caller.join();
  EXPECT_LT(MonotonicMs() - start, 15000);
  EXPECT_FALSE(TheLine().Carrier());
  start = MonotonicMs();
  WaitForInput(start + 30);  // a line already gone does not make the wait spin
  EXPECT_GE(MonotonicMs() - start, 30);
}

TEST_F(RealWait, PauseAndFlushSendEverything) {
  std::string text(3 * FdLine::kTransmitBufferSize / 4, 'p');
  for (char c : text) line->Transmit(static_cast<uint8_t>(c));
  PauseMs(10);
  for (char c : text) line->Transmit(static_cast<uint8_t>(c));
  FlushLine(1000);
  EXPECT_FALSE(line->TransmitPending());
  std::string got;
  char buf[4096];
  pollfd p{sv[1], POLLIN, 0};
  while (poll(&p, 1, 50) > 0) {
    ssize_t n = read(sv[1], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, text + text);
}

}  // namespace
