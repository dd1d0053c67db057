// The caller hangs up, in every way a line can go, on every kind of line: the real program
// ends as a lost carrier, saves the caller's record and gives the terminal its settings back.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>

#include <cstring>
#include <string>

#include "e2e/e2e_util.h"
#include "game/player_file.h"

namespace {

enum class Backend { Pty, SocketPair, Tcp, Pipes };
enum class Hangup {
  CloseLine,     // the caller's side closed: end of file, or EIO and a hang-up on a terminal
  HalfClose,     // the caller stops sending but still listens: end of file alone
  Reset,         // a TCP reset
  CloseOutput,   // nobody reads the door's output any more: POLLHUP, EPIPE
  SignalHangup,  // the BBS sends SIGHUP
  SignalTerm,    // the BBS sends SIGTERM
};

struct Case {
  const char* name;
  Backend backend;
  Hangup hangup;
};

// The exit path pauses a second after logging a lost carrier; the rest must be prompt.
constexpr int kLoggedPauseMs = 1000;
constexpr int kPromptMs = 1000;

std::string RecordBytes(const PlayerRecord& record) {
  uint8_t bytes[kPlayerRecordSize];
  EncodePlayer(record, bytes);
  return std::string(reinterpret_cast<char*>(bytes), kPlayerRecordSize);
}

class HangupTest : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override {
    for (int fd : {pty_slave_, listener_})
      if (fd >= 0) close(fd);
  }

  // Starts the program on the backend with the caller's line in this process.
  void Start(Backend backend) {
    switch (backend) {
      case Backend::Pty: {
        int master = -1;
        ASSERT_EQ(openpty(&master, &pty_slave_, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(pty_slave_, &before_), 0);
        int slave = pty_slave_;
        door_.Start([=] {
          e2e::OnTerminal(slave, master);
          e2e::NullStdio(false, false);
        });
        door_.SetCaller(master, master);
        break;
      }
      case Backend::SocketPair: {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        std::string spec = "fd:" + std::to_string(sv[1]);
        door_.Start([=] {
          close(sv[0]);
          setenv("FOSSIL", spec.c_str(), 1);
          e2e::NullStdio(true, true);
        });
        close(sv[1]);
        door_.SetCaller(sv[0], sv[0]);
        break;
      }
      case Backend::Tcp: {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), size), 0);
        ASSERT_EQ(listen(listener_, 1), 0);
        ASSERT_EQ(getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size), 0);
        std::string spec = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        int listener = listener_;
        door_.Start([=] {
          close(listener);
          setenv("FOSSIL", spec.c_str(), 1);
          e2e::NullStdio(true, true);
        });
        pollfd p{listener_, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1) << "the door never connected";
        int caller = accept(listener_, nullptr, nullptr);
        ASSERT_GE(caller, 0);
        door_.SetCaller(caller, caller);
        break;
      }
      case Backend::Pipes: {
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        door_.Start([=] {
          dup2(in[0], 0);
          dup2(out[1], 1);
          for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
          e2e::NullStdio(false, false);
        });
        close(in[0]);
        close(out[1]);
        door_.SetCaller(out[0], in[1]);
        break;
      }
    }
  }

  void HangUp(Hangup hangup, int caller) {
    switch (hangup) {
      case Hangup::CloseLine:
        door_.CloseCallerWrite();
        door_.CloseCallerRead();
        break;
      case Hangup::HalfClose:
        if (GetParam().backend == Backend::Pipes) {
          door_.CloseCallerWrite();
        } else {
          shutdown(caller, SHUT_WR);
        }
        break;
      case Hangup::Reset: {
        linger off{1, 0};
        setsockopt(caller, SOL_SOCKET, SO_LINGER, &off, sizeof off);
        door_.CloseCallerWrite();
        door_.CloseCallerRead();
        break;
      }
      case Hangup::CloseOutput:
        door_.CloseCallerRead();
        break;
      case Hangup::SignalHangup:
        kill(door_.Pid(), SIGHUP);
        break;
      case Hangup::SignalTerm:
        kill(door_.Pid(), SIGTERM);
        break;
    }
  }

  e2e::Door door_;
  int pty_slave_ = -1, listener_ = -1;
  termios before_{};
};

TEST_P(HangupTest, EndsAsLostCarrierSavesTheRecordAndRestoresTheLine) {
  const Case& c = GetParam();
  // A record of an earlier day: loading it writes games 0 at once, and only the exit hook's
  // save stamps today's date.
  PlayerRecord stored;
  stored.Name = "JOHN SMITH";
  stored.LastPlayed = "01-02-80";
  stored.Score = 1234;
  stored.GamesPlayed = 3;
  std::ofstream(door_.ProgramDir() / "KABLOOM.DAT", std::ios::binary) << RecordBytes(stored);
  std::ofstream(door_.ProgramDir() / "KABLOOM.DTE", std::ios::binary)
      << static_cast<char>(e2e::ThisMonth()) << '\0';  // no monthly reset in this run

  Start(c.backend);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(door_.Expect("Press any key to continue")) << door_.Seen();
  door_.Type(" ");
  ASSERT_TRUE(door_.Expect("Press any key to enter the field")) << door_.Seen();
  door_.Type(" ");
  ASSERT_TRUE(door_.Expect("Read the instructions? [y,N]: ")) << door_.Seen();

  int64_t start = e2e::NowMs();
  HangUp(c.hangup, door_.CallerRead());
  int code = door_.WaitExit(10000);
  int64_t took = e2e::NowMs() - start;

  EXPECT_EQ(code, 1);
  EXPECT_LT(took, kLoggedPauseMs + kPromptMs);
  stored.LastPlayed = e2e::Today();
  stored.GamesPlayed = 0;
  EXPECT_EQ(e2e::ReadFile(door_.ProgramDir() / "KABLOOM.DAT"), RecordBytes(stored));
  EXPECT_NE(e2e::ReadFile(door_.ProgramDir() / "KABL01.ERR").find("Carrier Lost"),
            std::string::npos);
  if (c.backend == Backend::Pty && c.hangup != Hangup::CloseLine) {
    termios after{};
    ASSERT_EQ(tcgetattr(pty_slave_, &after), 0);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    EXPECT_EQ(after.c_oflag, before_.c_oflag);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(after.c_cflag, before_.c_cflag);
    EXPECT_EQ(std::memcmp(after.c_cc, before_.c_cc, sizeof after.c_cc), 0);
  }
}

const Case kCases[] = {
    {"PtyMasterClosed", Backend::Pty, Hangup::CloseLine},
    {"PtySighup", Backend::Pty, Hangup::SignalHangup},
    {"PtySigterm", Backend::Pty, Hangup::SignalTerm},
    {"SocketClosed", Backend::SocketPair, Hangup::CloseLine},
    {"SocketHalfClosed", Backend::SocketPair, Hangup::HalfClose},
    {"SocketSighup", Backend::SocketPair, Hangup::SignalHangup},
    {"SocketSigterm", Backend::SocketPair, Hangup::SignalTerm},
    {"TcpClosed", Backend::Tcp, Hangup::CloseLine},
    {"TcpHalfClosed", Backend::Tcp, Hangup::HalfClose},
    {"TcpReset", Backend::Tcp, Hangup::Reset},
    {"TcpSighup", Backend::Tcp, Hangup::SignalHangup},
    {"TcpSigterm", Backend::Tcp, Hangup::SignalTerm},
    {"PipeInputClosed", Backend::Pipes, Hangup::HalfClose},
    {"PipeOutputClosed", Backend::Pipes, Hangup::CloseOutput},
    {"PipeSighup", Backend::Pipes, Hangup::SignalHangup},
    {"PipeSigterm", Backend::Pipes, Hangup::SignalTerm},
};

INSTANTIATE_TEST_SUITE_P(Lines, HangupTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
