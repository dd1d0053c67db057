#include "platform/process.h"

#include <fcntl.h>
#include <link.h>
#include <sys/time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "platform/keyboard.h"

namespace {

constexpr int kMaxRestoreActions = 16;

void (*restore_actions[kMaxRestoreActions])();
std::atomic<int> restore_count{0};
volatile sig_atomic_t hangup = 0;
int signal_pipe[2] = {-1, -1};

void WakeWaiters() {
  if (signal_pipe[1] < 0) return;
  int saved = errno;
  char byte = 1;
  ssize_t ignored = write(signal_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

void OnInterrupt(int) {
  RaiseCtrlBreak();
  WakeWaiters();
}

void OnHangup(int) {
  hangup = 1;
  WakeWaiters();
}

void (*fatal_handler)(int error, const void* place) = nullptr;

// Room to handle a stack overflow, whose fault leaves no stack to run the handler on.
constexpr size_t kAltStackSize = 64 * 1024;
alignas(16) char alt_stack[kAltStackSize];

// The instruction and stack pointers of the interrupted code.
struct Registers {
  uintptr_t ip = 0, sp = 0;
};

Registers Interrupted(void* context) {
  const auto& m = static_cast<ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
  return {static_cast<uintptr_t>(m.gregs[REG_RIP]), static_cast<uintptr_t>(m.gregs[REG_RSP])};
#elif defined(__aarch64__)
  return {static_cast<uintptr_t>(m.pc), static_cast<uintptr_t>(m.sp)};
#elif defined(__arm__)
  return {static_cast<uintptr_t>(m.arm_pc), static_cast<uintptr_t>(m.arm_sp)};
#else
  (void)m;
  return {};
#endif
}

// The terminal must not stay raw when the process dies. A bad pointer, a division by zero or
// a stack overflow ends as a run-time error when the door has said how; anything else dies
// the way the signal meant.
void OnFatal(int sig, siginfo_t* info, void* context) {
  RunRestoreActions();
  if (fatal_handler && sig != SIGABRT) {
    Registers regs = Interrupted(context);
    int error = RunTimeErrorOf(sig, reinterpret_cast<uintptr_t>(info->si_addr), regs.sp);
    fatal_handler(error, reinterpret_cast<const void*>(regs.ip));
    _exit(error & 0xFF);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void Handle(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

struct Search {
  uintptr_t address;
  uintptr_t bias;
  bool found;
};

int FindObject(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    if (search->address >= start && search->address < start + ph.p_memsz) {
      search->bias = info->dlpi_addr;
      search->found = true;
      return 1;
    }
  }
  return 0;
}

int MainProgramBias(dl_phdr_info* info, size_t, void* data) {
  *static_cast<uintptr_t*>(data) = info->dlpi_addr;
  return 1;  // the first object listed is the executable itself
}

}  // namespace

// A fault from a megabyte below the stack pointer to a page above it is the stack running out:
// a frame is entered by moving the pointer down first and writing into the frame after.
int RunTimeErrorOf(int sig, uintptr_t fault, uintptr_t sp) {
  if (sig == SIGFPE) return 200;
  constexpr uintptr_t kBelow = 1024 * 1024, kAbove = 4096;
  if (sig == SIGSEGV && sp && fault + kBelow > sp && fault <= sp + kAbove) return 202;
  return 204;
}

std::string ExecutableDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string GetEnv(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

void InstallSignalHandlers() {
  if (signal_pipe[0] < 0 && pipe2(signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
    signal_pipe[0] = signal_pipe[1] = -1;
  Handle(SIGINT, OnInterrupt, SA_RESTART);
  Handle(SIGHUP, OnHangup, SA_RESTART);
  Handle(SIGTERM, OnHangup, SA_RESTART);
  Handle(SIGPIPE, SIG_IGN, 0);
  stack_t alt{};
  alt.ss_sp = alt_stack;
  alt.ss_size = sizeof alt_stack;
  sigaltstack(&alt, nullptr);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) {
    struct sigaction sa {};
    sa.sa_sigaction = OnFatal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
  static bool at_exit = false;
  if (!at_exit) at_exit = atexit(RunRestoreActions) == 0;
}

void AlarmAfterMs(int64_t ms) {
  static bool handled = false;
  if (!handled) {
    Handle(
        SIGALRM, [](int) {}, 0);  // no SA_RESTART: the blocked call returns
    handled = true;
  }
  itimerval timer{};
  timer.it_value.tv_sec = ms / 1000;
  timer.it_value.tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000);
  setitimer(ITIMER_REAL, &timer, nullptr);
}

void SetFatalHandler(void (*handler)(int error, const void* place)) {
  fatal_handler = handler;
}

bool HangupPending() {
  return hangup != 0;
}
int SignalPipeFd() {
  return signal_pipe[0];
}

void ClearSignalPipe() {
  if (signal_pipe[0] < 0) return;
  char buf[64];
  while (read(signal_pipe[0], buf, sizeof buf) > 0) {
  }
}

void AddRestoreAction(void (*action)()) {
  int n = restore_count.load();
  for (int i = 0; i < n; ++i)
    if (restore_actions[i] == action) return;
  if (n == kMaxRestoreActions) return;
  restore_actions[n] = action;
  restore_count.store(n + 1);
}

// Newest first; each action must be safe in a signal handler and safe to repeat.
void RunRestoreActions() {
  for (int i = restore_count.load() - 1; i >= 0; --i) restore_actions[i]();
}

uint32_t ImageOffset(const void* address) {
  Search search{reinterpret_cast<uintptr_t>(address), 0, false};
  dl_iterate_phdr(FindObject, &search);
  if (!search.found) dl_iterate_phdr(MainProgramBias, &search.bias);
  return static_cast<uint32_t>(search.address - search.bias);
}
