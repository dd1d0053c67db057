// The node's side of the sysop console on the real clock and a real endpoint: which frames a
// console gets and when, and what its keys do.
#include "door/console/sysop_console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "door/console/console_protocol.h"
#include "door/console/input.h"
#include "door/console/screen.h"
#include "door/console/serial.h"
#include "door/door_info.h"
#include "platform/clock.h"
#include "platform/console_socket.h"
#include "platform/keyboard.h"
#include "platform/wait.h"
#include "support/door_fixture.h"
#include "support/temp_dir.h"

namespace {

constexpr int kTurnMs = 150;

class SysopConsoleTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    SetClock(nullptr);  // the waits poll the endpoint only on the real clock
    DoorInfo.ProgramDir = dir.Path();
    DoorInfo.NodeNumber = "07";
    DoorInfo.UserName = "JOHN SMITH";
    DoorInfo.TimeLeft = 42;
    OpenSysopConsole();
  }
  void TearDown() override {
    CloseSysopConsole(0);
    DoorTest::TearDown();
  }

  std::string Endpoint() const {
    return dir / ("CONSOLE." + std::to_string(geteuid()) + "/NODE07");
  }
  int Attach() {
    std::string error;
    int err = 0;
    int fd = ConnectConsole(Endpoint(), &error, &err);
    EXPECT_GE(fd, 0) << error;
    return fd;
  }
  // One key wait of the door.
  void Turn() { WaitForInput(TheClock().NowMs() + kTurnMs); }
  // The next message within a short while; empty when none came.
  static std::string Next(int fd) {
    std::string message;
    if (WaitReadable({fd}, kTurnMs) == 0) ReceiveMessage(fd, &message);
    return message;
  }
  static ConsoleFrame NextFrame(int fd) {
    ConsoleFrame frame;
    EXPECT_TRUE(DecodeFrame(Next(fd), &frame));
    return frame;
  }
  static void Ack(int fd) { SendMessage(fd, std::string(1, AckMessage)); }

  TempDir dir;
};

TEST_F(SysopConsoleTest, EndpointIsPrivateAndGoesAtTheEnd) {
  namespace fs = std::filesystem;
  EXPECT_EQ(fs::status(dir / ("CONSOLE." + std::to_string(geteuid()))).permissions(),
            fs::perms::owner_all);
  EXPECT_EQ(fs::status(Endpoint()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  int fd = Attach();
  Turn();
  NextFrame(fd);
  CloseSysopConsole(3);
  EXPECT_EQ(Next(fd), EndedText(3));
  EXPECT_FALSE(fs::exists(Endpoint()));
  CloseConsole(fd);
}

// Something else where this user's directory belongs (here a link to a directory open to
// everyone) is neither followed nor taken: the node listens in a directory of its own and its
// error log says why, for a sysop who has no other way to hear of it.
TEST_F(SysopConsoleTest, DirectoryNotOursIsLoggedAndAnotherServes) {
  namespace fs = std::filesystem;
  CloseSysopConsole(0);
  std::string own = dir / ("CONSOLE." + std::to_string(geteuid()));
  fs::remove_all(own);
  fs::create_directory(dir / "open");
  fs::permissions(dir / "open", fs::perms::all);
  fs::create_directory_symlink(dir / "open", own);
  OpenSysopConsole();
  EXPECT_TRUE(fs::is_empty(dir / "open"));
  std::string log = dir.Read(DoorInfo.ShortName + "07.ERR");
  EXPECT_NE(log.find("Sysop console: " + own +
                     ": a symbolic link, not a directory; the sysop "
                     "consoles reach this user's nodes through " +
                     own + "."),
            std::string::npos)
      << log;
  std::string stand_in = log.substr(log.find(own + "."), own.size() + 7);
  std::string error;
  int err = 0;
  int fd = ConnectConsole(stand_in + "/NODE07", &error, &err);
  ASSERT_GE(fd, 0) << stand_in << ": " << error;
  Turn();
  NextFrame(fd);
  CloseConsole(fd);
}

TEST_F(SysopConsoleTest, AttachedConsoleGetsTheScreenAndTheNode) {
  FastWrite(1, 1, 0x1E, "Hello");
  ScreenSetCursor(6, 2);
  LastCallerKeyMs = TheClock().NowMs() - 3500;
  int fd = Attach();
  Turn();
  ConsoleFrame frame = NextFrame(fd);
  EXPECT_EQ(frame.Node, "07");
  EXPECT_EQ(frame.Caller, "John Smith");
  EXPECT_EQ(frame.TimeLeft, 42);
  EXPECT_EQ(frame.IdleSeconds, 3u);
  EXPECT_EQ(frame.Cells[0][4].Char, 'o');
  EXPECT_EQ(frame.Cells[0][4].Attr, 0x1E);
  EXPECT_EQ(frame.CursorCol, 6);
  EXPECT_EQ(frame.CursorRow, 2);
  CloseConsole(fd);
}

// A console gets the next frame only once it has drawn the last, and then the newest screen:
// what changed in between is never queued for it, and an unchanged screen is not sent again.
TEST_F(SysopConsoleTest, SlowConsoleMissesFramesAndNeverQueuesThem) {
  int fd = Attach();
  Turn();
  NextFrame(fd);
  for (const char* text : {"one", "two", "three"}) {
    FastWrite(1, 1, 0x07, text);
    Turn();
  }
  EXPECT_EQ(Next(fd), "");
  Ack(fd);
  Turn();
  ConsoleFrame frame = NextFrame(fd);
  EXPECT_EQ(std::string(1, static_cast<char>(frame.Cells[0][0].Char)) +
                static_cast<char>(frame.Cells[0][4].Char),
            "te");
  EXPECT_EQ(Next(fd), "");
  Ack(fd);
  Turn();
  EXPECT_EQ(Next(fd), "") << "the screen did not change";
  CloseConsole(fd);
}

TEST_F(SysopConsoleTest, StuckConsoleHoldsUpNeitherTheNodeNorAnotherConsole) {
  int stuck = Attach(), live = Attach();
  Turn();
  NextFrame(stuck);
  NextFrame(live);
  for (int i = 0; i < 5; ++i) {
    FastWrite(1, 1, 0x07, std::to_string(i));
    Ack(live);
    int64_t start = TheClock().NowMs();
    Turn();
    EXPECT_LT(TheClock().NowMs() - start, kTurnMs + 100);
    EXPECT_EQ(NextFrame(live).Cells[0][0].Char, std::to_string(i)[0]);
  }
  CloseConsole(stuck);
  CloseConsole(live);
}

TEST_F(SysopConsoleTest, KeysActAsTheLocalKeyboardAndEndTheWait) {
  int fd = Attach();
  Turn();
  SendMessage(fd, std::string("Kq\0\x3b\0", 5));
  int64_t start = TheClock().NowMs();
  WaitForInput(start + 5000);
  EXPECT_LT(TheClock().NowMs() - start, 1000);
  Keyboard& keys = TheKeyboard();
  std::string got;
  while (keys.KeyPressed()) got += static_cast<char>(keys.ReadKey());
  EXPECT_EQ(got, std::string("q\0\x3b", 3)) << "the lone 0 at the end is dropped";
  CloseConsole(fd);
}

// A console that sends keys faster than the door reads them fills a queue of a fixed size;
// what comes while it is full is dropped whole (never half an extended key), and once the door
// has read the queue the console's keys come in again.
TEST_F(SysopConsoleTest, KeysBeyondTheQueuesRoomAreDropped) {
  int fd = Attach();
  Turn();
  Next(fd);
  for (size_t queued = 0; queued + 1 < kMostConsoleKeys; queued += 63)
    SendMessage(fd, "K" + std::string(std::min<size_t>(63, kMostConsoleKeys - 1 - queued), 'a'));
  SendMessage(fd, std::string("K\0\x3b"
                              "b",
                              4));  // room for half the extended key only
  SendMessage(fd, "Kc");
  PauseMs(200);  // serves the console without reading a key
  Keyboard& keyboard = TheKeyboard();
  std::string got;
  while (keyboard.KeyPressed()) got += static_cast<char>(keyboard.ReadKey());
  EXPECT_EQ(got, std::string(kMostConsoleKeys - 1, 'a') + "c");
  for (int i = 0; i < 1000; ++i) SendMessage(fd, "K" + std::string(64, 'd'));
  PauseMs(300);
  got.clear();
  while (keyboard.KeyPressed()) got += static_cast<char>(keyboard.ReadKey());
  EXPECT_EQ(got, std::string(kMostConsoleKeys, 'd'));
  CloseConsole(fd);
}

// A pause of the door serves its consoles: one that draws a frame during the pause gets the
// screen as it is now, long before the pause ends.
TEST_F(SysopConsoleTest, ConsoleFollowsTheScreenWhileTheDoorPauses) {
  constexpr int64_t kPauseMs = 1000;
  int fd = Attach();
  Turn();  // the first frame is out, not yet drawn
  FastWrite(1, 20, 0x0F, "12 mines have been planted!");
  int64_t start = MonotonicMs();
  int64_t shown_after = -1;
  ConsoleFrame frame;
  std::thread console([&] {
    Next(fd);
    Ack(fd);
    std::string message;
    if (WaitReadable({fd}, kPauseMs) == 0 && ReceiveMessage(fd, &message) > 0 &&
        DecodeFrame(message, &frame))
      shown_after = MonotonicMs() - start;
  });
  PauseMs(kPauseMs);
  int64_t paused = MonotonicMs() - start;
  console.join();
  EXPECT_GE(paused, kPauseMs);
  ASSERT_GE(shown_after, 0) << "no frame during the pause";
  EXPECT_LT(shown_after, kPauseMs / 2);
  EXPECT_EQ(frame.Cells[19][3].Char, 'm');
  CloseConsole(fd);
}

TEST_F(SysopConsoleTest, BreakMessageIsCtrlBreak) {
  int fd = Attach();
  Turn();
  SendMessage(fd, std::string(1, BreakMessage));
  WaitForInput(TheClock().NowMs() + 5000);
  EXPECT_TRUE(TakeCtrlBreak());
  CloseConsole(fd);
}

}  // namespace

namespace {

// When the caller last typed, for the consoles' listing: the caller's bytes, and the keyboard's
// keys only in a local run, where the one at the keyboard is the caller.
using CallerKeyTime = DoorTest;

TEST_F(CallerKeyTime, FollowsTheCallersKeysOnly) {
  struct {
    bool local;
    bool extended;
    bool counts;
  } cases[] = {
      {false, false, false}, {false, true, false}, {true, false, true}, {true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "local " << c.local << " extended " << c.extended);
    DoorInfo.LocalMode = c.local;
    LastCallerKeyMs = 0;
    clock.Advance(7000);
    if (c.extended) keyboard.PressExtended(0x3B);
    keyboard.Type("k");
    if (!c.local) line.Type("c");
    GetKey();
    EXPECT_EQ(LastCallerKeyMs, c.counts ? clock.NowMs() : 0);
    if (!c.local) {
      while (keyboard.KeyPressed()) keyboard.ReadKey();
      EXPECT_EQ(GetKey(), 'c');
      EXPECT_EQ(LastCallerKeyMs, clock.NowMs());
    }
  }
}

}  // namespace
