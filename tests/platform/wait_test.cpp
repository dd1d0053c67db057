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

// The caller's line with a key that arrives just before the wait's n-th question to the line:
// every point of the wait, step by step. `turns` of pretended output keep the wait going
// round its loop (the poll finds the line writable at once, the drain takes nothing).
class KeyAtCall : public Line {
 public:
  KeyAtCall(FdLine& line, int peer, int key_at, int turns)
      : line_(line), peer_(peer), key_at_(key_at), turns_(turns) {}
  bool Transmit(uint8_t c) override { return Step(), line_.Transmit(c); }
  bool CharWaiting() override { return Step(), line_.CharWaiting(); }
  uint8_t Receive() override { return Step(), line_.Receive(); }
  bool OutputReady() override { return Step(), line_.OutputReady(); }
  bool Carrier() override { return Step(), line_.Carrier(); }
  int PollFd() const override { return Step(), line_.PollFd(); }
  int WriteFd() const override { return Step(), line_.WriteFd(); }
  bool InputBuffered() const override { return Step(), line_.InputBuffered(); }
  bool TransmitPending() const override { return Step(), turns_ > 0 || line_.TransmitPending(); }
  void Drain() override {
    Step();
    if (turns_ > 0) --turns_;
    line_.Drain();
  }
  int Calls() const { return calls_; }

 private:
  void Step() const {
    if (calls_++ == key_at_ && write(peer_, "k", 1) != 1) std::abort();
  }
  FdLine& line_;
  int peer_;
  int key_at_;
  mutable int turns_;
  mutable int calls_ = 0;
};

// No key is left waiting in the door's own buffer while the wait sleeps: one that arrives at
// any point of the wait ends it long before its deadline.
TEST_F(RealWait, AKeyArrivingAtAnyPointEndsTheWait) {
  for (int turns : {0, 3}) {
    SetLine(nullptr);
    KeyAtCall count(*line, sv[1], -1, turns);
    SetLine(&count);
    WaitForInput(MonotonicMs() + 20);
    const int calls = count.Calls();
    for (int key_at = 0; key_at < calls; ++key_at) {
      SCOPED_TRACE("turns " + std::to_string(turns) + ", key before call " +
                   std::to_string(key_at));
      KeyAtCall keyed(*line, sv[1], key_at, turns);
      SetLine(&keyed);
      int64_t start = MonotonicMs();
      WaitForInput(start + 4000);
      EXPECT_LT(MonotonicMs() - start, 2000);
      ASSERT_TRUE(line->CharWaiting());
      EXPECT_EQ(line->Receive(), 'k');
      EXPECT_FALSE(line->CharWaiting());
    }
  }
}

}  // namespace
