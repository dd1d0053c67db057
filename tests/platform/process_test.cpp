#include "platform/process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/keyboard.h"
#include "platform/line.h"

namespace {

TEST(Process, ExecutableDirAndEnvironment) {
  std::string dir = ExecutableDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(std::filesystem::exists(dir + "platform_tests"));
  setenv("KABLOOM_TEST_VAR", "ON", 1);
  EXPECT_EQ(GetEnv("KABLOOM_TEST_VAR"), "ON");
  unsetenv("KABLOOM_TEST_VAR");
  EXPECT_EQ(GetEnv("KABLOOM_TEST_VAR"), "");
}

// The offset must name this very function to addr2line, PIE or not.
__attribute__((noinline)) uint32_t OffsetOfAPlaceInHere() {
  return ImageOffset(__builtin_return_address(0));
}

TEST(Process, ImageOffsetNamesTheSourceLine) {
  uint32_t offset = OffsetOfAPlaceInHere();
  char command[512];
  snprintf(command, sizeof command, "addr2line -f -C -e %splatform_tests 0x%x 2>/dev/null",
           ExecutableDir().c_str(), offset);
  FILE* out = popen(command, "r");
  ASSERT_NE(out, nullptr);
  char buf[512] = {};
  std::string text;
  while (fgets(buf, sizeof buf, out)) text += buf;
  int rc = pclose(out);
  if (rc != 0 || text.empty()) GTEST_SKIP() << "addr2line not available";
  EXPECT_NE(text.find("ImageOffsetNamesTheSourceLine"), std::string::npos) << text;
  EXPECT_NE(text.find("process_test.cpp"), std::string::npos) << text;
}

// A frame is entered by lowering the stack pointer first, so an overflow can fault a little
// above the pointer as well as below it; far from it, a fault is a bad pointer.
TEST(Process, RunTimeErrorOfAFault) {
  // High in the address space, as stacks are (in 32 bits on armhf).
  const uintptr_t sp = sizeof sp == 8 ? static_cast<uintptr_t>(0x7ffd00100000ull) : 0xbe100000u;
  const struct {
    int sig;
    uintptr_t fault, sp;
    int error;
  } cases[] = {
      {SIGFPE, 0, sp, 200},          {SIGSEGV, sp - 8, sp, 202},
      {SIGSEGV, sp, sp, 202},        {SIGSEGV, sp + 16, sp, 202},
      {SIGSEGV, sp + 4096, sp, 202}, {SIGSEGV, sp - 1024 * 1024 + 1, sp, 202},
      {SIGSEGV, sp + 4097, sp, 204}, {SIGSEGV, sp - 1024 * 1024, sp, 204},
      {SIGSEGV, 0, sp, 204},         {SIGSEGV, 16, 0, 204},
      {SIGBUS, sp - 8, sp, 204},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RunTimeErrorOf(c.sig, c.fault, c.sp), c.error)
        << c.sig << " at sp" << std::showpos << static_cast<intptr_t>(c.fault - c.sp);
}

// Each runs in a child: signal dispositions and flags are process-wide.
int InChild(void (*body)()) {
  pid_t child = fork();
  if (child == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST(Signals, InterruptIsCtrlBreakAndPipeIsIgnored) {
  int status = InChild([] {
    InstallSignalHandlers();
    raise(SIGPIPE);
    raise(SIGINT);
    pollfd p{SignalPipeFd(), POLLIN, 0};
    if (poll(&p, 1, 0) != 1) _exit(10);
    ClearSignalPipe();
    if (poll(&p, 1, 0) != 0) _exit(11);
    if (!TakeCtrlBreak() || HangupPending()) _exit(12);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

int pty_slave = -1;

TEST(Signals, CrashRestoresTheTerminalThenDies) {
  int master;
  ASSERT_EQ(openpty(&master, &pty_slave, nullptr, nullptr, nullptr), 0);
  termios before;
  tcgetattr(pty_slave, &before);
  int status = InChild([] {
    InstallSignalHandlers();
    std::string error;
    if (!OpenTheLine(ttyname(pty_slave), &error)) _exit(10);
    termios raw;
    tcgetattr(pty_slave, &raw);
    if (raw.c_lflag & ECHO) _exit(11);
    raise(SIGSEGV);
    _exit(12);
  });
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  termios after;
  ASSERT_EQ(tcgetattr(pty_slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  close(master);
  close(pty_slave);
}

}  // namespace
