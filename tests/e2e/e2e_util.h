#pragma once
// The real program run by a "BBS" from a node directory, with the caller's line on whatever
// descriptors a test sets up, and helpers to read what the caller receives and to type.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace e2e {

namespace fs = std::filesystem;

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

// A door directory holding the program and its screens, and a node directory with a
// DORINFO1.DEF for JOHN SMITH on COM1.
class Door {
 public:
  Door() {
    char pattern[] = "/tmp/kbpXXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    root_ = pattern;
    program_dir_ = root_ / "door";
    node_dir_ = root_ / "node1";
    fs::create_directories(program_dir_);
    fs::create_directories(node_dir_);
    fs::path binary = KABLOOM_BINARY;
    fs::copy_file(binary, program_dir_ / "kabloom");
    for (const char* name : {"KABL.ANS", "KABLOOM.HLP", "KABLOPEN.ANS"}) {
      fs::path data = binary.parent_path() / name;
      if (!fs::exists(data)) data = fs::path(KABLOOM_SOURCE_DIR) / "data" / name;
      fs::copy_file(data, program_dir_ / name);
    }
    std::ofstream(node_dir_ / "DORINFO1.DEF", std::ios::binary)
        << "KABLOOM TEST BBS\r\nSysop\r\nPerson\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n"
           "john\r\nSMITH\r\nAnytown\r\n1\r\n100\r\n60\r\n";
  }
  ~Door() {
    Kill();
    for (int fd : {read_fd_, write_fd_})
      if (fd >= 0) close(fd);
    fs::remove_all(root_);
  }
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // Forks the program; `child` runs in the new process before exec and puts the caller's
  // line in place (descriptors 0 to 2, FOSSIL). The program's own environment switches are
  // cleared first.
  pid_t Start(const std::function<void()>& child) {
    std::string program = (program_dir_ / "kabloom").string();
    std::string node = node_dir_.string();
    pid_ = fork();
    if (pid_ == 0) {
      for (const char* name : {"FOSSIL", "QT_DEBUG", "OUTBUFF", "RASEM"}) unsetenv(name);
      child();
      if (chdir(node.c_str()) != 0) _exit(120);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(121);
    }
    return pid_;
  }
  // The caller's side of the line: what it reads and where it types (may be one descriptor).
  void SetCaller(int read_fd, int write_fd) {
    read_fd_ = read_fd;
    write_fd_ = write_fd;
  }
  void CloseCallerRead() { CloseFd(&read_fd_, &write_fd_); }
  void CloseCallerWrite() { CloseFd(&write_fd_, &read_fd_); }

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
  // The exit code (128 + signal for a signal), draining the line meanwhile; -1 on time-out.
  int WaitExit(int timeout_ms) {
    int64_t deadline = NowMs() + timeout_ms;
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (NowMs() >= deadline) return -1;
      if (!ReadSome(5)) usleep(5000);
    }
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  int CallerRead() const { return read_fd_; }
  const std::string& Seen() const { return seen_; }
  pid_t Pid() const { return pid_; }
  const fs::path& ProgramDir() const { return program_dir_; }
  const fs::path& NodeDir() const { return node_dir_; }

 private:
  // Closes one side; a descriptor shared by both sides is shut down in that direction only.
  static void CloseFd(int* fd, int* other) {
    if (*fd < 0) return;
    if (*fd != *other) close(*fd);
    *fd = -1;
  }

  fs::path root_, program_dir_, node_dir_;
  pid_t pid_ = -1;
  int read_fd_ = -1, write_fd_ = -1;
  std::string seen_;
  size_t mark_ = 0;
};

// Descriptor 2 (and any of 0 and 1 not given) to /dev/null in the child.
inline void NullStdio(bool in, bool out) {
  int null = open("/dev/null", O_RDWR);
  if (in) dup2(null, 0);
  if (out) dup2(null, 1);
  dup2(null, 2);
  if (null > 2) close(null);
}

}  // namespace e2e
