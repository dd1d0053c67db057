// Which line OpenCallerLine opens: the FOSSIL variable, else the socket DOOR32.SYS named.
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "door/console/serial.h"
#include "platform/line.h"
#include "support/door_fixture.h"
#include "support/fd_read.h"

namespace {

class CallerLineTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    SetLine(nullptr);
    unsetenv("FOSSIL");
    for (int* pair : {named_, fossil_}) ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    Remote();
  }
  void TearDown() override {
    CloseTheLine();
    unsetenv("FOSSIL");
    for (int* pair : {named_, fossil_})
      for (int i : {0, 1}) close(pair[i]);
    DoorTest::TearDown();
  }
  // What the far end of a pair receives after the door sends "K".
  std::string SentK(int far_end) {
    SendChar('K');
    TheLine().Drain();
    return ReadAll(far_end);
  }
  int named_[2], fossil_[2];
};

TEST_F(CallerLineTest, TheNamedSocketSpeaksTelnet) {
  DoorInfo.LineHandle = named_[0];
  OpenCallerLine();
  ASSERT_TRUE(HaveLine());
  EXPECT_FALSE(LineIsStdio());
  EXPECT_EQ(SentK(named_[1]), "\xff\xfb\x01\xff\xfb\x03K");  // WILL ECHO, WILL SGA, then the byte
}

// A socket behind the BBS's own telnet (Synchronet's): the door's bytes as they are, no offers.
TEST_F(CallerLineTest, ANamedSocketBehindTheBbssTelnetGetsPlainBytes) {
  DoorInfo.LineHandle = named_[0];
  DoorInfo.LineSpeaksTelnet = false;
  OpenCallerLine();
  ASSERT_TRUE(HaveLine());
  EXPECT_FALSE(LineIsStdio());
  SendChar(0xFF);
  EXPECT_EQ(SentK(named_[1]), "\xffK");
}

TEST_F(CallerLineTest, FossilWinsOverTheNamedSocket) {
  DoorInfo.LineHandle = named_[0];
  setenv("FOSSIL", ("fd:" + std::to_string(fossil_[0])).c_str(), 1);
  OpenCallerLine();
  EXPECT_EQ(SentK(fossil_[1]), "K");
  EXPECT_EQ(ReadAll(named_[1]), "");
}

}  // namespace
