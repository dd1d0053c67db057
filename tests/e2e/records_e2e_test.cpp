// The real program keeps every caller's record: on a fresh install, with a damaged month
// stamp, and when the nodes' lock cannot be had (then it touches nothing and says why).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_util.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStepMs = 20000;
constexpr int kRecordSize = 66;

std::string Dorinfo(const std::string& first, const std::string& last) {
  return "KABLOOM TEST BBS\r\nSysop\r\nPerson\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n" + first +
         "\r\n" + last + "\r\nAnytown\r\n1\r\n100\r\n60\r\n";
}

std::string Stamp(int month) {
  return std::string(1, static_cast<char>(month)) + std::string(1, '\0');
}

// A record as the door writes it, with a score and games on an old date.
std::string Record(const std::string& name, int score) {
  std::string bytes(kRecordSize, '\0');
  bytes[0] = static_cast<char>(name.size());
  bytes.replace(1, name.size(), name);
  bytes[36] = 8;
  bytes.replace(37, 8, "01-01-93");
  for (int i = 0; i < 4; ++i) bytes[55 + i] = static_cast<char>(score >> (8 * i));
  return bytes;
}

class RecordsE2eTest : public ::testing::Test {
 protected:
  RecordsE2eTest() : door_("") {}

  fs::path Program(const std::string& name) const { return door_.ProgramDir() / name; }
  std::string ProgramFile(const std::string& name) const { return e2e::ReadFile(Program(name)); }
  void WriteProgramFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(Program(name), std::ios::binary) << bytes;
  }
  std::vector<std::string> Names() const {
    std::string bytes = ProgramFile("KABLOOM.DAT");
    EXPECT_EQ(bytes.size() % kRecordSize, 0u);
    std::vector<std::string> names;
    for (size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize)
      names.push_back(bytes.substr(at + 1, static_cast<unsigned char>(bytes[at])));
    return names;
  }

  // One caller through the title and the opening screen; `then` is what the caller is to see
  // next. The door is left running.
  void Call(
      const std::string& first, const std::string& last, const std::string& then,
      const std::function<void()>& child = [] {}) {
    door_.WriteNodeFile("DORINFO1.DEF", Dorinfo(first, last));
    ASSERT_TRUE(door_.StartOnPty(child));
    Expect("Press any key to continue");
    Type(" ");
    Expect("Press any key to enter the field");
    Type(" ");
    Expect(then);
  }
  // A caller who is recorded and then hangs up at the instructions' question.
  void CallAndHangUp(const std::string& first, const std::string& last) {
    Call(first, last, "Read the instructions? [y,N]: ");
    door_.HangUp();
    EXPECT_EQ(door_.WaitExit(kStepMs), 1);
  }
  void Expect(const std::string& text) {
    ASSERT_TRUE(door_.Expect(text, kStepMs)) << "waiting for \"" << text << "\"; the caller saw:\n"
                                             << door_.Text();
  }
  void Type(const std::string& keys) { ASSERT_TRUE(door_.Type(keys)); }

  e2e::Door door_;
};

TEST_F(RecordsE2eTest, ThreeCallersOnAFreshInstallLeaveThreeRecords) {
  CallAndHangUp("Ann", "Able");
  CallAndHangUp("Bob", "Baker");
  CallAndHangUp("Cy", "Cole");
  EXPECT_EQ(Names(), (std::vector<std::string>{"ANN ABLE", "BOB BAKER", "CY COLE"}));
  EXPECT_EQ(ProgramFile("KABLOOM.DTE"), Stamp(e2e::ThisMonth()));
  EXPECT_EQ(door_.Text().find("Initializing new month"), std::string::npos);
}

TEST_F(RecordsE2eTest, AStartInALaterMonthResets) {
  int last_month = e2e::ThisMonth() == 1 ? 12 : e2e::ThisMonth() - 1;
  WriteProgramFile("KABLOOM.DTE", Stamp(last_month));
  WriteProgramFile("KABLOOM.DAT", Record("ANN ABLE", 300) + Record("BOB BAKER", 1250));
  Call("Cy", "Cole", "Initializing new month...");
  Expect("Greetings new player!");
  Expect("Read the instructions? [y,N]: ");
  door_.HangUp();
  EXPECT_EQ(door_.WaitExit(kStepMs), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"CY COLE"});
  EXPECT_EQ(ProgramFile("KABLOOM.DTE"), Stamp(e2e::ThisMonth()));
  std::string best = ProgramFile("KABLOOM.HSC");
  ASSERT_EQ(best.size(), 40u);
  EXPECT_EQ(best.substr(0, 10),
            "\x09"
            "BOB BAKER");
}

TEST_F(RecordsE2eTest, ADamagedStampCostsNoRecordAndNoStart) {
  const std::string stamps[] = {"", std::string("\0\0", 2), Stamp(99), "garbage"};
  std::string players = Record("ANN ABLE", 300) + Record("BOB BAKER", 1250);
  WriteProgramFile("KABLOOM.DAT", players);
  const char* callers[] = {"Cy", "Dot", "Eve", "Fay"};
  std::vector<std::string> names{"ANN ABLE", "BOB BAKER"};
  for (size_t i = 0; i < std::size(stamps); ++i) {
    SCOPED_TRACE(i);
    WriteProgramFile("KABLOOM.DTE", stamps[i]);
    CallAndHangUp(callers[i], "Test");
    names.push_back(std::string(callers[i]) + " TEST");
    for (char& c : names.back()) c = static_cast<char>(std::toupper(c));
    EXPECT_EQ(Names(), names);
    EXPECT_EQ(ProgramFile("KABLOOM.DTE"), Stamp(e2e::ThisMonth()));
    EXPECT_NE(ProgramFile("KABL01.ERR").find(Program("KABLOOM.DTE").string() + " held no month"),
              std::string::npos);
  }
  EXPECT_EQ(door_.Text().find("Initializing new month"), std::string::npos);
  EXPECT_FALSE(fs::exists(Program("KABL01.LOG")));  // no fatal error
}

TEST_F(RecordsE2eTest, ADirectoryWhereTheLockGoesTouchesNothingAndSaysWhy) {
  WriteProgramFile("KABLOOM.DTE", Stamp(e2e::ThisMonth()));
  std::string players = Record("ANN ABLE", 300) + Record("BOB BAKER", 1250);
  WriteProgramFile("KABLOOM.DAT", players);
  fs::create_directory(Program("KABLOOM.LCK"));
  Call("Cy", "Cole", "Sorry, Kabloom cannot keep scores right now.");
  Expect("Please tell the sysop.");
  EXPECT_EQ(door_.WaitExit(kStepMs), 9);
  EXPECT_EQ(ProgramFile("KABLOOM.DAT"), players);
  std::string log = ProgramFile("KABL01.ERR");
  EXPECT_NE(log.find("   File Lock Timeout\r\n > Cannot open " + Program("KABLOOM.LCK").string() +
                     ": Is a directory\r\n\r\n"),
            std::string::npos)
      << log;
}

// Another node holds the lock: the door waits for it and goes on once it is free; a caller who
// hangs up meanwhile ends the wait and the door.
TEST_F(RecordsE2eTest, WaitingForAHeldLockGoesOnWhenFreeAndEndsOnHangUp) {
  WriteProgramFile("KABLOOM.DTE", Stamp(e2e::ThisMonth()));
  auto other_node = std::make_unique<FileLock>();
  ASSERT_EQ(other_node->TryLock(Program("KABLOOM.LCK").string()), 0);
  Call("Ann", "Able", "");  // past the opening screen: the monthly check takes the lock
  EXPECT_FALSE(door_.Expect("Greetings new player!", 500)) << "went on without the lock";
  other_node.reset();
  Expect("Greetings new player!");
  door_.HangUp();
  EXPECT_EQ(door_.WaitExit(kStepMs), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"ANN ABLE"});

  other_node = std::make_unique<FileLock>();
  ASSERT_EQ(other_node->TryLock(Program("KABLOOM.LCK").string()), 0);
  Call("Bob", "Baker", "");
  usleep(300 * 1000);  // the door is now waiting for the lock
  door_.HangUp();
  EXPECT_EQ(door_.WaitExit(5000), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"ANN ABLE"});
}

// libfaketime's library, empty when it is not installed.
std::string FakeTimeLibrary() {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu",
                          "/usr/lib/arm-linux-gnueabihf", "/usr/lib"}) {
    fs::path library = fs::path(dir) / "faketime" / "libfaketime.so.1";
    if (fs::exists(library)) return library.string();
  }
  return "";
}

// Another process that takes the lock and never lets go (a node stopped, or hung on a dead
// network mount), until it is killed.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& lock_file) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      FileLock lock;
      char byte = lock.TryLock(lock_file.string()) == 0 ? 'y' : 'n';
      if (write(ready[1], &byte, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char byte = 0;
    held_ = read(ready[0], &byte, 1) == 1 && byte == 'y';
    close(ready[0]);
  }
  ~LockHolder() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool Held() const { return held_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// A lock that is never given back: after a few seconds the caller is told, once, that the door
// waits for another node; after two minutes the door ends with File Lock Timeout, the holder
// named in the log and the player file untouched. The real limits, on a door whose clock runs
// twenty times fast (libfaketime).
TEST_F(RecordsE2eTest, ALockNeverGivenBackIsToldAndEndsTheDoorAfterTwoMinutes) {
  std::string faketime = FakeTimeLibrary();
  if (faketime.empty()) GTEST_SKIP() << "libfaketime is not installed";
  WriteProgramFile("KABLOOM.DTE", Stamp(e2e::ThisMonth()));
  WriteProgramFile("KABLOOM.DAT", Record("ANN ABLE", 700));
  LockHolder holder(Program("KABLOOM.LCK"));
  ASSERT_TRUE(holder.Held());
  int64_t start = e2e::NowMs();
  Call("Bob", "Baker", "Waiting for another node...", [&] {
    setenv("LD_PRELOAD", faketime.c_str(), 1);
    setenv("FAKETIME", "+0 x20", 1);
    // Preloaded ahead of a sanitizer build's runtime, which would refuse it otherwise.
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
  });
  Expect("Sorry, Kabloom cannot keep scores right now.");
  Expect("Please tell the sysop.");
  EXPECT_EQ(door_.WaitExit(kStepMs), 9);
  EXPECT_GE(e2e::NowMs() - start, 120000 / 20 - 500) << "gave up early";
  std::string text = door_.Text();
  EXPECT_EQ(text.find("Waiting for another node..."), text.rfind("Waiting for another node..."))
      << text;
  EXPECT_EQ(ProgramFile("KABLOOM.DAT"), Record("ANN ABLE", 700));
  std::string named = "process " + std::to_string(holder.Pid()) + " (e2e_tests)";
  std::string lock = Program("KABLOOM.LCK").string();
  std::string log = ProgramFile("KABL01.ERR");
  EXPECT_NE(log.find("   Waiting for " + lock + ", held by " + named + "\r\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("   File Lock Timeout\r\n > Another node held " + lock + " for 120 seconds (" +
                     named + ")\r\n"),
            std::string::npos)
      << log;
}

}  // namespace
