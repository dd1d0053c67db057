#pragma once
// The real program run by a "BBS" from a node directory, with the caller's line on whatever
// descriptors a test sets up, and helpers to read what the caller receives and to type.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/caller_text.h"

namespace e2e {

namespace fs = std::filesystem;

// The drop file of a remote caller JOHN SMITH on COM1.
inline const std::string kDorinfo =
    "KABLOOM TEST BBS\r\nSysop\r\nPerson\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n"
    "john\r\nSMITH\r\nAnytown\r\n1\r\n100\r\n60\r\n";

inline int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string Today() {
  std::time_t now = std::time(nullptr);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%y", std::localtime(&now));
  return text;
}

inline int ThisMonth() {
  std::time_t now = std::time(nullptr);
  return std::localtime(&now)->tm_mon + 1;
}

// The exit code of `*pid` (128 + signal for a signal), calling `meanwhile` between looks;
// -1 on time-out. A reaped process's id is set to -1.
inline int WaitPid(pid_t* pid, int timeout_ms, const std::function<void()>& meanwhile) {
  int64_t deadline = NowMs() + timeout_ms;
  for (;;) {
    int status = 0;
    if (waitpid(*pid, &status, WNOHANG) == *pid) {
      *pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (NowMs() >= deadline) return -1;
    meanwhile();
  }
}

inline void Reap(pid_t* pid) {
  if (*pid <= 0) return;
  kill(*pid, SIGKILL);
  waitpid(*pid, nullptr, 0);
  *pid = -1;
}

// A listening socket on a free loopback port; -1 on failure.
inline int Listen(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, 1) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return -1;
  *port = ntohs(address.sin_port);
  return fd;
}

inline int AcceptWithin(int listener, int seconds) {
  pollfd fd{listener, POLLIN, 0};
  if (poll(&fd, 1, seconds * 1000) != 1) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// In the child: `slave` becomes the controlling terminal of a new session, on 0 and 1.
inline void OnTerminal(int slave, int master) {
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, 0);
  dup2(slave, 1);
  close(master);
}

// Descriptor 2 (and any of 0 and 1 not given) to /dev/null in the child.
inline void NullStdio(bool in, bool out) {
  int null = open("/dev/null", O_RDWR);
  if (in) dup2(null, 0);
  if (out) dup2(null, 1);
  dup2(null, 2);
  if (null > 2) close(null);
}

// A door directory holding the program and its screens, and a node directory with the given
// DORINFO1.DEF (none when it is empty).
class Door {
 public:
  explicit Door(const std::string& dorinfo = kDorinfo) {
    MakeNode(dorinfo);
    // Longer than the 67 characters of an old DOS path, as Linux install paths may be.
    program_dir_ = root_ / "doors" / "kabloom-installed-in-a-directory-with-a-long-name";
    fs::create_directories(program_dir_);
    fs::path binary = KABLOOM_BINARY;
    fs::copy_file(binary, program_dir_ / "kabloom");
    for (const char* name : {"KABL.ANS", "KABLOOM.HLP", "KABLOPEN.ANS"}) {
      fs::path data = binary.parent_path() / name;
      if (!fs::exists(data)) data = fs::path(KABLOOM_SOURCE_DIR) / "data" / name;
      fs::copy_file(data, program_dir_ / name);
    }
    program_ = program_dir_ / "kabloom";
    start_dir_ = node_dir_;
  }
  // An installed `program` (the door or a wrapper), started from the BBS's own directory
  // Root() rather than the node directory.
  Door(const std::string& dorinfo, const fs::path& program) : program_(program) {
    MakeNode(dorinfo);
    program_dir_ = program.parent_path();
    start_dir_ = root_;
  }
  ~Door() {
    Kill();
    for (int fd : {read_fd_, write_fd_})
      if (fd >= 0) close(fd);
    fs::remove_all(root_);
  }
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // A drop file (or any file) the BBS leaves in the node directory.
  void WriteNodeFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(node_dir_ / name, std::ios::binary) << bytes;
  }

  // The directory the program starts in (unless set: the node directory for a copied door,
  // Root() for an installed one).
  void SetStartDir(const fs::path& dir) { start_dir_ = dir; }

  // Forks the program with these arguments; `child` runs in the new process before exec and
  // puts the caller's line in place (descriptors 0 to 2, FOSSIL). The program's own
  // environment switches are cleared first.
  pid_t Start(const std::function<void()>& child, const std::vector<std::string>& options = {}) {
    std::string program = program_.string();
    std::vector<std::string> args{program};
    args.insert(args.end(), options.begin(), options.end());
    std::string start_dir = start_dir_.string();
    pid_ = fork();
    if (pid_ == 0) {
      for (const char* name : {"FOSSIL", "QT_DEBUG", "OUTBUFF", "RASEM", "KABLOOM_DATA"})
        unsetenv(name);
      child();
      if (chdir(start_dir.c_str()) != 0) _exit(120);
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      // A copy of the program another forked child still holds open for writing cannot run
      // yet (ETXTBSY) until that child has exec'd in turn.
      for (int tries = 0; tries < 100; ++tries) {
        execv(program.c_str(), argv.data());
        if (errno != ETXTBSY) break;
        usleep(10000);
      }
      _exit(121);
    }
    return pid_;
  }
  // The program with the caller on a new pseudo-terminal as descriptors 0 and 1, descriptor 2
  // to /dev/null; `child` may change that before exec. False when no terminal is to be had.
  bool StartOnPty(
      const std::function<void()>& child = [] {}, const std::vector<std::string>& options = {}) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
    Start(
        [&] {
          OnTerminal(slave, master);
          NullStdio(false, false);
          child();
          if (slave > 2) close(slave);
        },
        options);
    close(slave);
    SetCaller(master, master);
    return pid_ > 0;
  }
  // The caller's side of the line: what it reads and where it types (may be one descriptor).
  void SetCaller(int read_fd, int write_fd) {
    read_fd_ = read_fd;
    write_fd_ = write_fd;
  }
  void CloseCallerRead() { CloseFd(&read_fd_, &write_fd_); }
  void CloseCallerWrite() { CloseFd(&write_fd_, &read_fd_); }
  // Closes the caller's side of the line, as a dropped connection does.
  void HangUp() {
    CloseCallerRead();
    CloseCallerWrite();
  }

  // Reads until `text` arrives after the previous match; false on time-out or a closed line.
  bool Expect(const std::string& text, int timeout_ms = 20000) {
    int64_t deadline = NowMs() + timeout_ms;
    for (;;) {
      size_t at = seen_.find(text, mark_);
      if (at != std::string::npos) {
        mark_ = at + text.size();
        return true;
      }
      int64_t left = deadline - NowMs();
      if (left <= 0 || !ReadSome(static_cast<int>(left))) return false;
    }
  }
  // Reads until `quiet_ms` pass without a byte after at least one came, or the line closes;
  // false when the deadline comes first.
  bool ReadUntilQuiet(int quiet_ms, int timeout_ms = 20000) {
    int64_t deadline = NowMs() + timeout_ms;
    int64_t last_byte = 0;
    size_t before = seen_.size();
    while (NowMs() < deadline) {
      if (seen_.size() > before && NowMs() - last_byte >= quiet_ms) return true;
      size_t size = seen_.size();
      if (!ReadSome(50)) return true;
      if (seen_.size() > size) last_byte = NowMs();
    }
    return false;
  }
  // One poll and read; false when the line is closed.
  bool ReadSome(int timeout_ms) {
    if (read_fd_ < 0) return false;
    pollfd fd{read_fd_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return true;
    char buffer[65536];
    ssize_t n = read(read_fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  bool Type(const std::string& keys) {
    return write(write_fd_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }
  // The exit code (128 + signal for a signal), draining the line meanwhile and what is left on
  // it after the exit; -1 on time-out.
  int WaitExit(int timeout_ms) {
    int code = WaitExit(timeout_ms, [this] {
      if (!ReadSome(5)) usleep(5000);
    });
    for (size_t size = std::string::npos; code >= 0 && size != seen_.size();) {
      size = seen_.size();
      if (!ReadSome(50)) break;
    }
    return code;
  }
  // The exit code, calling `meanwhile` (which must keep the program's output flowing).
  int WaitExit(int timeout_ms, const std::function<void()>& meanwhile) {
    return WaitPid(&pid_, timeout_ms, meanwhile);
  }
  void Kill() { Reap(&pid_); }

  int CallerRead() const { return read_fd_; }
  const std::string& Seen() const { return seen_; }
  std::string Text() const { return ::WithoutEscapes(seen_); }
  pid_t Pid() const { return pid_; }
  const fs::path& Root() const { return root_; }
  const fs::path& ProgramDir() const { return program_dir_; }
  const fs::path& NodeDir() const { return node_dir_; }

 private:
  void MakeNode(const std::string& dorinfo) {
    char pattern[] = "/tmp/kbpXXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    root_ = pattern;
    node_dir_ = root_ / "node1";
    fs::create_directories(node_dir_);
    if (!dorinfo.empty()) WriteNodeFile("DORINFO1.DEF", dorinfo);
  }
  // Closes one side; a descriptor shared by both sides is shut down in that direction only.
  static void CloseFd(int* fd, int* other) {
    if (*fd < 0) return;
    if (*fd != *other) close(*fd);
    *fd = -1;
  }

  fs::path root_, program_dir_, node_dir_, program_, start_dir_;
  pid_t pid_ = -1;
  int read_fd_ = -1, write_fd_ = -1;
  std::string seen_;
  size_t mark_ = 0;
};

}  // namespace e2e
