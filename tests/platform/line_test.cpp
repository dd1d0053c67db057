#include "platform/line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/line_fd.h"
#include "platform/process.h"
#include "support/fd_read.h"

namespace {

void Send(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::string Received(Line& line) {
  std::string got;
  while (line.CharWaiting()) got += static_cast<char>(line.Receive());
  return got;
}

class IgnoreSigpipe : public ::testing::Test {
 protected:
  void SetUp() override { old_ = signal(SIGPIPE, SIG_IGN); }
  void TearDown() override { signal(SIGPIPE, old_); }
  sighandler_t old_;
};

using SocketLine = IgnoreSigpipe;
using PipeLine = IgnoreSigpipe;

TEST_F(SocketLine, BytesBothWaysThenEofDropsCarrier) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  FdLine line(sv[0], sv[0], true);
  Send(sv[1], std::string("a\0\xff\r", 4));
  EXPECT_TRUE(line.Carrier());
  EXPECT_EQ(Received(line), std::string("a\0\xff\r", 4));
  for (char c : std::string("hello\xff")) line.Transmit(static_cast<uint8_t>(c));
  EXPECT_TRUE(line.TransmitPending());
  EXPECT_EQ(ReadAll(sv[1], 10), "");  // buffered until the wait drains it
  line.Drain();
  EXPECT_EQ(ReadAll(sv[1]), "hello\xff");
  Send(sv[1], "bye");
  close(sv[1]);
  EXPECT_FALSE(line.Carrier());
  EXPECT_EQ(Received(line), "bye");  // what came before the hang-up is still delivered
  EXPECT_EQ(line.PollFd(), -1);
}

TEST_F(SocketLine, WriteToAClosedPeerDropsCarrier) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  FdLine line(sv[0], sv[0], true);
  close(sv[1]);
  line.Transmit('x');
  line.Drain();  // EPIPE
  EXPECT_FALSE(line.TransmitPending());
  EXPECT_EQ(line.WriteFd(), -1);
  EXPECT_FALSE(line.Carrier());
  EXPECT_TRUE(line.Transmit('y'));  // no time-out on a dead line; the carrier check ends it
}

TEST_F(PipeLine, EofOnInputAndReaderGoneOnOutput) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  {
    FdLine line(in[0], out[1], false);
    EXPECT_TRUE(line.Carrier());
    close(in[1]);
    EXPECT_FALSE(line.Carrier());
  }
  int in2[2];
  ASSERT_EQ(pipe(in2), 0);
  {
    FdLine line(in2[0], out[1], false);
    EXPECT_TRUE(line.Carrier());
    close(out[0]);  // POLLERR on the output side, with nothing to send
    EXPECT_FALSE(line.Carrier());
  }
  for (int fd : {in[0], out[1], in2[0], in2[1]}) close(fd);
}

// While bytes wait to be sent, the carrier check looks at the descriptors once per
// kLookEveryMs of the clock, not per question; with nothing to send it looks every time.
TEST_F(PipeLine, DuringABurstTheInputSideIsLookedAtByTheClock) {
  VirtualClock clock(2024, 5, 1, 12, 0, 0);
  SetClock(&clock);
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  {
    FdLine line(in[0], out[1], false);
    EXPECT_TRUE(line.Carrier());
    line.Transmit('x');  // queued, not yet sent
    Send(in[1], "k");
    close(in[1]);
    EXPECT_TRUE(line.Carrier());
    clock.SleepMs(FdLine::kLookEveryMs - 1);
    EXPECT_TRUE(line.Carrier());
    clock.SleepMs(1);
    EXPECT_FALSE(line.Carrier());
    EXPECT_EQ(Received(line), "k");  // taken before the end was seen
  }
  SetClock(nullptr);
  for (int fd : {in[0], out[0], out[1]}) close(fd);
}

TEST(PtyLine, RawForTheRunHangupAndRestored) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before;
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ECHO);
  std::string error;
  ASSERT_TRUE(OpenTheLine(ttyname(slave), &error)) << error;
  EXPECT_FALSE(LineIsStdio());

  termios raw;
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
  EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));
  EXPECT_FALSE(raw.c_oflag & OPOST);

  // Raw: CR and Ctrl-C arrive as bytes, LF goes out unchanged, nothing is echoed.
  Send(master, "\r\x03q");
  usleep(20000);
  EXPECT_TRUE(TheLine().Carrier());
  EXPECT_EQ(Received(TheLine()), "\r\x03q");
  TheLine().Transmit('\n');
  TheLine().Drain();
  EXPECT_EQ(ReadAll(master), "\n");

  RunRestoreActions();  // what a crash or a signal does
  termios after;
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);

  close(master);  // the caller hangs up: EIO and POLLHUP on the slave
  EXPECT_FALSE(TheLine().Carrier());
  CloseTheLine();
  EXPECT_FALSE(HaveLine());
  close(slave);
}

TEST(StdioLine, RawModeRestoredWhenClosed) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int saved_in = dup(0), saved_out = dup(1);
  dup2(slave, 0);
  dup2(slave, 1);
  std::string error;
  bool opened = OpenTheLine("stdio", &error);
  termios raw;
  tcgetattr(slave, &raw);
  int flags_during = fcntl(0, F_GETFL);
  CloseTheLine();
  termios after;
  tcgetattr(slave, &after);
  int flags_after = fcntl(0, F_GETFL);
  dup2(saved_in, 0);
  dup2(saved_out, 1);
  close(saved_in);
  close(saved_out);
  ASSERT_TRUE(opened) << error;
  EXPECT_FALSE(raw.c_lflag & ECHO);
  EXPECT_TRUE(flags_during & O_NONBLOCK);
  EXPECT_TRUE(after.c_lflag & ECHO);
  EXPECT_TRUE(after.c_iflag & ICRNL);
  EXPECT_FALSE(flags_after & O_NONBLOCK);
  close(master);
  close(slave);
}

TEST(OpenTheLine, BadSpecsAreReported) {
  std::string error;
  // fd:4294967296 must not wrap round to descriptor 0.
  const char* bad[] = {"fd:x", "fd:987",       "fd:4294967296",    "tcp:nocolon", "tcp:127.0.0.1:1",
                       "COM1", "stdio,zmodem", "/dev/no-such-port"};
  for (const char* spec : bad) {
    error.clear();
    EXPECT_FALSE(OpenTheLine(spec, &error)) << spec;
    EXPECT_FALSE(error.empty()) << spec;
  }
  EXPECT_FALSE(HaveLine());
}

TEST_F(SocketLine, TcpAndInheritedDescriptor) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  listen(listener, 1);
  std::string error;
  ASSERT_TRUE(OpenTheLine("tcp:127.0.0.1:" + std::to_string(ntohs(addr.sin_port)), &error))
      << error;
  int peer = accept(listener, nullptr, nullptr);
  TheLine().Transmit('K');
  TheLine().Drain();
  EXPECT_EQ(ReadAll(peer), "K");
  close(peer);
  EXPECT_FALSE(TheLine().Carrier());
  CloseTheLine();
  close(listener);

  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ASSERT_TRUE(OpenTheLine("fd:" + std::to_string(sv[0]) + ",telnet", &error)) << error;
  TheLine().Drain();
  EXPECT_EQ(ReadAll(sv[1]), "\xff\xfb\x01\xff\xfb\x03");  // WILL ECHO, WILL SGA
  CloseTheLine();
  EXPECT_GE(fcntl(sv[0], F_GETFD), 0);  // an inherited descriptor stays open
  close(sv[0]);
  close(sv[1]);
}

TEST_F(SocketLine, TelnetStripsAnswersAndFolds) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  FdLine line(sv[0], sv[0], true);
  line.UseTelnet();
  line.Drain();
  ReadAll(sv[1]);
  // DO ECHO (agreed), WILL LINEMODE (refused), IAC IAC, CR LF, CR NUL, a CR split from its LF.
  Send(sv[1], std::string("\xff\xfd\x01"
                          "a\xff\xff"
                          "b\r\nc\r\0d\xff\xfb\x22"
                          "e\r",
                          18));
  EXPECT_EQ(Received(line),
            "a\xff"
            "b\rc\rde\r");
  Send(sv[1], "\nf\n");
  EXPECT_EQ(Received(line), "f\n");  // a lone LF stays
  line.Drain();
  EXPECT_EQ(ReadAll(sv[1]), "\xff\xfe\x22");  // DONT LINEMODE; DO ECHO needs no answer
  for (int c : {0xFF, 13, 10, 0}) line.Transmit(static_cast<uint8_t>(c));
  line.Drain();
  EXPECT_EQ(ReadAll(sv[1]), std::string("\xff\xff\r\n\0", 5));
}

// The door's end and the caller's end of a line: a socket pair, or a pseudo-terminal in raw
// mode (whose full buffer is written blocking, through a second open of the terminal).
struct Ends {
  int door = -1, caller = -1;
};
enum class Kind { Socket, Pty };

Ends OpenEnds(Kind kind) {
  Ends e;
  if (kind == Kind::Socket) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0) e = {sv[0], sv[1]};
    return e;
  }
  termios raw;
  cfmakeraw(&raw);
  if (openpty(&e.caller, &e.door, nullptr, &raw, nullptr) != 0) return {};
  return e;
}

// `body` with a line over each kind of ends, its transmit time-out set.
template <typename Body>
void OnEachKind(int64_t timeout_ms, Body body) {
  for (Kind kind : {Kind::Socket, Kind::Pty}) {
    SCOPED_TRACE(kind == Kind::Socket ? "socket" : "pty");
    Ends e = OpenEnds(kind);
    ASSERT_GE(e.door, 0);
    FdLine line(e.door, e.door, true);
    line.SetTransmitTimeoutMs(timeout_ms);
    body(e, line);
    close(e.caller);
  }
}

TEST_F(SocketLine, FullBufferWaitsThenTimesOut) {
  OnEachKind(150, [](const Ends& e, FdLine& line) {
    size_t sent = 0;
    while (line.Transmit(static_cast<uint8_t>(sent % 251))) ++sent;  // the peer reads nothing
    EXPECT_GE(sent, FdLine::kTransmitBufferSize);
    EXPECT_FALSE(line.OutputReady());
    int64_t start = MonotonicMs();
    EXPECT_FALSE(line.Transmit('z'));  // once timed out, a full buffer fails at once
    EXPECT_LT(MonotonicMs() - start, 100);
    EXPECT_TRUE(line.Carrier());

    std::string got = ReadAll(e.caller);
    while (line.TransmitPending()) {
      line.Drain();
      got += ReadAll(e.caller);
    }
    ASSERT_EQ(got.size(), sent);
    for (size_t i = 0; i < sent; ++i) ASSERT_EQ(static_cast<uint8_t>(got[i]), i % 251) << i;
    EXPECT_TRUE(line.OutputReady());
    EXPECT_TRUE(line.Transmit('z'));
  });
}

TEST_F(SocketLine, FullBufferDrainsToASlowReaderInOrder) {
  OnEachKind(5000, [](const Ends& e, FdLine& line) {
    const size_t total = 200000;
    std::string got;
    std::thread reader([&] {
      char buf[512];
      while (got.size() < total) {
        ssize_t n = read(e.caller, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
        usleep(100);
      }
    });
    for (size_t i = 0; i < total; ++i) ASSERT_TRUE(line.Transmit(static_cast<uint8_t>(i % 253)));
    while (line.TransmitPending()) {
      pollfd p{line.WriteFd(), POLLOUT, 0};
      poll(&p, 1, 1000);
      line.Drain();
    }
    reader.join();
    ASSERT_EQ(got.size(), total);
    for (size_t i = 0; i < total; ++i) ASSERT_EQ(static_cast<uint8_t>(got[i]), i % 253) << i;
  });
}

// A caller who hangs up while the door waits in a blocking write of a full buffer ends it.
TEST(PtyLine, HangupEndsABlockedWrite) {
  Ends e = OpenEnds(Kind::Pty);
  ASSERT_GE(e.door, 0);
  FdLine line(e.door, e.door, true);
  std::thread caller([&] {
    usleep(50000);
    close(e.caller);
  });
  int64_t start = MonotonicMs();
  size_t sent = 0;
  while (line.Carrier() && sent < 4 * FdLine::kTransmitBufferSize)
    ASSERT_TRUE(line.Transmit(static_cast<uint8_t>(sent++)));
  caller.join();
  EXPECT_LT(MonotonicMs() - start, 30000);
  EXPECT_FALSE(line.Carrier());
  EXPECT_LT(sent, 4 * FdLine::kTransmitBufferSize);
}

// A block goes out as its bytes one by one would: IAC doubled, PC characters as UTF-8, the
// clears homing in UTF-8 mode only, and a block larger than the buffer reaches a slow reader
// whole and in order.
TEST_F(SocketLine, BlocksEncodeAsSingleBytesAndStayInOrder) {
  struct Case {
    bool telnet, utf8;
    std::string block, wire;
  } cases[] = {
      {false, false, std::string("a\xff\xdb\0b", 5), std::string("a\xff\xdb\0b", 5)},
      {true, false, "\xff\xffx\xff", "\xff\xff\xff\xffx\xff\xff"},
      {false, true, "\xdb-\xb0", "\u2588-\u2591"},
      {true, true, "\xff\xdbz", "\u00a0\u2588z"},
      {false, false, "\f\x1b[2J\x1b[2j", "\f\x1b[2J\x1b[2j"},
      {true, false, "a\fb\x1b[2J", "a\fb\x1b[2J"},
      {false, true, "a\fb", "a\x1b[H\x1b[2Jb"},
      {false, true, "\x1b[2J\x1b[0;1;37;40mJ", "\x1b[2J\x1b[H\x1b[0;1;37;40mJ"},
      {true, true, "\x1b[2J\f", "\x1b[2J\x1b[H\x1b[H\x1b[2J"},
      // Only a whole ESC [2J homes: not the other erases, a lowercase j or a J of the text.
      {false, true, "\x1b[J\x1b[1J\x1b[12J\x1b[2jJ[2J", "\x1b[J\x1b[1J\x1b[12J\x1b[2jJ[2J"},
  };
  for (const Case& c : cases) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    FdLine line(sv[0], sv[0], true);
    if (c.telnet) line.UseTelnet();
    if (c.utf8) line.UseUtf8();
    line.Drain();
    ReadAll(sv[1], 20);
    ASSERT_TRUE(
        line.TransmitBlock(reinterpret_cast<const uint8_t*>(c.block.data()), c.block.size()));
    line.Drain();
    EXPECT_EQ(ReadAll(sv[1]), c.wire) << c.block;
    close(sv[1]);
  }

  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  FdLine line(sv[0], sv[0], true);
  std::string big(5 * FdLine::kTransmitBufferSize / 2 + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  std::string got;
  std::thread reader([&] {
    char buf[1024];
    while (got.size() < big.size()) {
      ssize_t n = read(sv[1], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
      usleep(50);
    }
  });
  ASSERT_TRUE(line.TransmitBlock(reinterpret_cast<const uint8_t*>(big.data()), big.size()));
  while (line.TransmitPending()) {
    pollfd p{line.WriteFd(), POLLOUT, 0};
    poll(&p, 1, 1000);
    line.Drain();
  }
  reader.join();
  EXPECT_TRUE(got == big);

  // A peer that takes nothing: the block times out like single bytes do.
  line.SetTransmitTimeoutMs(100);
  bool taken = true;
  for (int i = 0; i < 100 && taken; ++i)
    taken = line.TransmitBlock(reinterpret_cast<const uint8_t*>(big.data()), big.size());
  EXPECT_FALSE(taken);
  EXPECT_TRUE(line.Carrier());
  close(sv[1]);
}

// A clear cut over several blocks, as single characters send it, still homes; a sequence
// broken off by other bytes does not.
TEST_F(SocketLine, Utf8ClearSplitOverBlocksStillHomes) {
  struct Case {
    std::vector<std::string> blocks;
    std::string wire;
  } cases[] = {
      {{"\x1b", "[", "2", "J"}, "\x1b[2J\x1b[H"},
      {{"ab\x1b[", "2Jc"}, "ab\x1b[2J\x1b[Hc"},
      {{"\x1b[2", "J", "\x1b[2", "J"}, "\x1b[2J\x1b[H\x1b[2J\x1b[H"},
      {{"\x1b[", "x", "2J"}, "\x1b[x2J"},
      {{"\x1b[2J", "J"}, "\x1b[2J\x1b[HJ"},
  };
  for (const Case& c : cases) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    FdLine line(sv[0], sv[0], true);
    line.UseUtf8();
    for (const std::string& block : c.blocks)
      ASSERT_TRUE(line.TransmitBlock(reinterpret_cast<const uint8_t*>(block.data()), block.size()));
    line.Drain();
    EXPECT_EQ(ReadAll(sv[1]), c.wire) << c.wire;
    close(sv[1]);
  }
}

// SIGHUP and SIGTERM mark the process for good, so each runs in a child of its own.
TEST(Signals, HangupSignalsDropTheCarrier) {
  for (int sig : {SIGHUP, SIGTERM}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int sv[2];
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) _exit(10);
      InstallSignalHandlers();
      FdLine line(sv[0], sv[0], false);
      if (!line.Carrier()) _exit(11);
      raise(sig);
      pollfd p{SignalPipeFd(), POLLIN, 0};
      if (poll(&p, 1, 0) != 1) _exit(12);
      if (!HangupPending() || line.Carrier()) _exit(13);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << sig;
    EXPECT_EQ(WEXITSTATUS(status), 0) << sig;
  }
}

}  // namespace

TEST_F(SocketLine, Utf8OptionTranslatesPcCharactersOnlyOnOutput) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::string error;
  ASSERT_TRUE(OpenTheLine("fd:" + std::to_string(sv[0]) + ",telnet,utf8", &error)) << error;
  TheLine().Drain();
  ReadAll(sv[1]);  // the telnet offers
  // A block, a double frame corner, an escape sequence, a line end and IAC as a PC character.
  for (int c : std::initializer_list<int>{0xDB, 0xC9, 0x1B, '[', '2', 'J', 13, 10, 0xFF})
    TheLine().Transmit(static_cast<uint8_t>(c));
  TheLine().Drain();
  EXPECT_EQ(ReadAll(sv[1]), "\xe2\x96\x88\xe2\x95\x94\x1b[2J\x1b[H\r\n\xc2\xa0");
  Send(sv[1], "\xc3");  // keys arrive untouched
  EXPECT_EQ(Received(TheLine()), "\xc3");
  CloseTheLine();
  close(sv[0]);
  close(sv[1]);

  EXPECT_FALSE(OpenTheLine("stdio,utf9", &error));
  EXPECT_NE(error.find("utf9"), std::string::npos);
}

TEST_F(SocketLine, TelnetCompressionMarkerWeNeverAgreedToLosesNoKeys) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  FdLine line(sv[0], sv[0], true);
  line.UseTelnet();
  Send(sv[1], std::string("\xff\xfa\x56\xff\xf0"
                          "hello",
                          10));
  EXPECT_EQ(Received(line), "hello");
  Send(sv[1], "6");
  EXPECT_EQ(Received(line), "6");
}

// One descriptor of each kind a drop file's handle may name, closed by Close.
struct HandleKinds {
  int stream[2], datagram[2], pipe_fds[2];
  int unconnected = socket(AF_INET, SOCK_STREAM, 0);
  int listening = socket(AF_INET, SOCK_STREAM, 0);
  HandleKinds() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, stream), 0);
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, datagram), 0);
    EXPECT_EQ(pipe(pipe_fds), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listening, 1), 0);
  }
  void Close() {
    for (int fd : {stream[0], stream[1], datagram[0], datagram[1], pipe_fds[0], pipe_fds[1],
                   unconnected, listening})
      close(fd);
  }
};

// Only a socket is judged: a connected stream socket passes, and so does anything that is no
// socket at all; a listening, unconnected or datagram socket is named.
TEST(SocketLineProblem, NamesASocketThatIsNoConnection) {
  HandleKinds fds;
  struct {
    int fd;
    std::string problem;
  } cases[] = {
      {fds.stream[0], ""},
      {fds.pipe_fds[0], ""},
      {-1, ""},
      {fds.listening, "a listening socket"},
      {fds.unconnected, "a socket with no peer (Transport endpoint is not connected)"},
      {fds.datagram[0], "a datagram socket"},
  };
  for (const auto& c : cases) EXPECT_EQ(SocketLineProblem(c.fd), c.problem) << c.fd;
  fds.Close();
  EXPECT_EQ(SocketLineProblem(fds.listening), "");  // closed: no socket to judge
}

TEST(IsStreamSocket, OnlyAnOpenStreamSocket) {
  HandleKinds fds;
  EXPECT_TRUE(IsStreamSocket(fds.stream[0]));
  EXPECT_TRUE(IsStreamSocket(fds.unconnected));
  EXPECT_FALSE(IsStreamSocket(fds.datagram[0]));
  EXPECT_FALSE(IsStreamSocket(fds.pipe_fds[0]));
  EXPECT_FALSE(IsStreamSocket(-1));
  fds.Close();
  EXPECT_FALSE(IsStreamSocket(fds.stream[1]));
}
