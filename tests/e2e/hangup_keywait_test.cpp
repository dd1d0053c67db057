// A line that closes while the key wait looks for a key ends the door at once, not at the
// wait's next deadline.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "door/console/input.h"
#include "platform/line_fd.h"
#include "platform/wait.h"
#include "support/door_fixture.h"

namespace {

// Like a socket whose read sees end of file: looking for a key finds the carrier gone.
class ClosingLine : public FakeLine {
 public:
  bool CharWaiting() override {
    SetCarrier(false);
    return false;
  }
};

class KeyWaitHangupTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    SetLine(&closing);
    Remote();
    DoorInfo.TimeLeft = 60;
  }
  ClosingLine closing;
};

TEST_F(KeyWaitHangupTest, CarrierLostWhileLookingForAKeyEndsTheWaitAtOnce) {
  int64_t start = clock.NowMs();
  EXPECT_EQ(Run([] { GetKey(); }), CarrierLost);
  EXPECT_LT(clock.NowMs() - start, 1000);  // the logged end pauses 1000 ms after this
}

// A caller who hangs up as soon as the door's bytes reach it.
class HangingUpLine : public FdLine {
 public:
  HangingUpLine(int fd, int peer) : FdLine(fd, fd, true), peer_(peer) {}
  void Drain() override {
    FdLine::Drain();
    if (peer_ >= 0) close(peer_);
    peer_ = -1;
  }

 private:
  int peer_;
};

TEST(WaitHangupTest, CallerHangingUpOnTheDrainedBytesEndsTheWait) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  HangingUpLine line(sv[0], sv[1]);
  SetLine(&line);
  line.Transmit('?');
  int64_t start = MonotonicMs();
  WaitForInput(start + 3000);
  EXPECT_LT(MonotonicMs() - start, 1000);
  EXPECT_FALSE(line.Carrier());
  SetLine(nullptr);
}

}  // namespace
