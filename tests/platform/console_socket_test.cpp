#include "platform/console_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/stale_socket.h"
#include "platform/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class ConsoleSocketTest : public ::testing::Test {
 protected:
  void TearDown() override { CloseConsoleEndpoint(); }
  int Connect(const std::string& path, int* err) {
    std::string error;
    return ConnectConsole(path, &error, err);
  }
  TempDir dir;
};

TEST_F(ConsoleSocketTest, EndpointIsPrivateAndItsUserTrusted) {
  std::string error;
  ASSERT_TRUE(OpenConsoleEndpoint(dir / "CONSOLE", "NODE01", &error)) << error;
  EXPECT_EQ(fs::status(dir / "CONSOLE").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir / "CONSOLE/NODE01").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  int err = 0;
  int console = Connect(dir / "CONSOLE/NODE01", &err);
  ASSERT_GE(console, 0);
  bool trusted = false;
  int node = AcceptConsole(&trusted);
  ASSERT_GE(node, 0);
  EXPECT_TRUE(trusted);
  uid_t peer = 12345;
  ASSERT_TRUE(PeerUser(console, &peer));
  EXPECT_EQ(peer, geteuid()) << "the console learns who listens";
  EXPECT_EQ(AcceptConsole(&trusted), -1) << "nobody else is waiting";
  // Whole messages both ways.
  EXPECT_EQ(SendMessage(node, "F" + std::string(5000, 'x')), SendResult::Sent);
  EXPECT_EQ(SendMessage(node, "E\x01"), SendResult::Sent);
  std::string message;
  EXPECT_EQ(ReceiveMessage(console, &message), 1);
  EXPECT_EQ(message.size(), 5001u);
  EXPECT_EQ(ReceiveMessage(console, &message), 1);
  EXPECT_EQ(message, "E\x01");
  EXPECT_EQ(ReceiveMessage(console, &message), 0);
  CloseConsole(node);
  EXPECT_EQ(ReceiveMessage(console, &message), -1);
  CloseConsole(console);
  CloseConsoleEndpoint();
  EXPECT_FALSE(fs::exists(dir / "CONSOLE/NODE01"));
}

TEST_F(ConsoleSocketTest, DirectoryOpenToOthersIsClosedAndALinkRefused) {
  fs::create_directory(dir / "CONSOLE");
  chmod((dir / "CONSOLE").c_str(), 0755);
  std::string error;
  ASSERT_TRUE(OpenConsoleEndpoint(dir / "CONSOLE", "NODE01", &error)) << error;
  EXPECT_EQ(fs::status(dir / "CONSOLE").permissions(), fs::perms::owner_all);
  CloseConsoleEndpoint();
  fs::create_directory(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "LINK");
  EXPECT_FALSE(OpenConsoleEndpoint(dir / "LINK", "NODE01", &error));
  EXPECT_NE(error.find("LINK"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir / "elsewhere/NODE01"));
}

// A killed node leaves its socket; the next node of that number takes the name, and the lister
// tells the dead one by its refused connection.
TEST_F(ConsoleSocketTest, StaleSocketIsReplaced) {
  fs::create_directory(dir / "CONSOLE");
  chmod((dir / "CONSOLE").c_str(), 0700);
  std::string path = dir / "CONSOLE/NODE01";
  ASSERT_TRUE(MakeStaleSocket(path));
  int err = 0;
  EXPECT_EQ(Connect(path, &err), -1);
  EXPECT_EQ(err, ECONNREFUSED);
  std::string error;
  ASSERT_TRUE(OpenConsoleEndpoint(dir / "CONSOLE", "NODE01", &error)) << error;
  int console = Connect(path, &err);
  EXPECT_GE(console, 0) << err;
  CloseConsole(console);
}

// The process that replaced this one's socket keeps it when this one ends.
TEST_F(ConsoleSocketTest, ReplacedSocketIsLeftToItsOwner) {
  std::string error;
  ASSERT_TRUE(OpenConsoleEndpoint(dir / "CONSOLE", "NODE01", &error)) << error;
  fs::remove(dir / "CONSOLE/NODE01");
  dir.Write("CONSOLE/NODE01", "another node's");
  CloseConsoleEndpoint();
  EXPECT_TRUE(fs::exists(dir / "CONSOLE/NODE01"));
}

TEST_F(ConsoleSocketTest, LongDirectoryIsReachedThroughItsDescriptor) {
  std::string deep = dir.Path() + std::string(60, 'd') + "/" + std::string(60, 'e');
  fs::create_directories(deep);
  std::string error;
  ASSERT_TRUE(OpenConsoleEndpoint(deep + "/CONSOLE", "NODE01", &error)) << error;
  int err = 0;
  int console = Connect(deep + "/CONSOLE/NODE01", &err);
  EXPECT_GE(console, 0) << err;
  CloseConsole(console);
  CloseConsoleEndpoint();
  EXPECT_FALSE(fs::exists(deep + "/CONSOLE/NODE01"));
}

TEST_F(ConsoleSocketTest, PeerThatReadsNothingNeverBlocksTheSender) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  std::string frame(4000, 'x');
  int sent = 0;
  while (SendMessage(pair[0], frame) == SendResult::Sent && sent < 100000) ++sent;
  EXPECT_LT(sent, 100000);
  EXPECT_EQ(SendMessage(pair[0], frame), SendResult::Busy);
  close(pair[1]);
  EXPECT_EQ(SendMessage(pair[0], frame), SendResult::Gone);
  close(pair[0]);
}

}  // namespace
