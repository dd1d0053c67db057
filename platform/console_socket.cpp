#include "platform/console_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/console_dirs.h"
#include "platform/process.h"

namespace {

constexpr size_t kLargestMessage = 8192;

int listener = -1;
// Where the endpoint is and which socket is ours, for the removal at the end (a crash
// included, hence plain buffers for the signal handler).
char endpoint_path[4096];
dev_t endpoint_dev = 0;
ino_t endpoint_ino = 0;
bool endpoint_bound = false;

bool Fail(std::string* error, const std::string& what, int err) {
  *error = what + ": " + std::strerror(err);
  return false;
}

// The socket address of dir/name; a path too long for it goes through a descriptor of the
// directory (`dir_fd`, to be closed by the caller once the address is used).
bool Address(const std::string& dir, const std::string& name, sockaddr_un* address, int* dir_fd) {
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  std::string path = dir + "/" + name;
  *dir_fd = -1;
  if (path.size() >= sizeof address->sun_path) {
    *dir_fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (*dir_fd < 0) return false;
    path = "/proc/self/fd/" + std::to_string(*dir_fd) + "/" + name;
  }
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool SameFile(const char* path) {
  struct stat st {};
  return lstat(path, &st) == 0 && st.st_dev == endpoint_dev && st.st_ino == endpoint_ino;
}

void RemoveEndpoint() {
  if (endpoint_bound && SameFile(endpoint_path)) unlink(endpoint_path);
  endpoint_bound = false;
}

// Binds with the socket made 0600 (rw for its user). A socket already there is what a killed
// process left, or a live node of the same number: either way the newest node takes the name.
bool Bind(int fd, const std::string& dir, const std::string& name, std::string* error) {
  sockaddr_un address;
  int dir_fd = -1;
  if (!Address(dir, name, &address, &dir_fd)) return Fail(error, dir, errno);
  std::string path = dir + "/" + name;
  struct stat st {};
  mode_t old_mask = umask(0177);
  int rc = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  if (rc != 0 && errno == EADDRINUSE && lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
      unlink(path.c_str()) == 0)
    rc = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int err = errno;
  umask(old_mask);
  if (dir_fd >= 0) close(dir_fd);
  if (rc != 0) return Fail(error, path, err);
  if (lstat(path.c_str(), &st) != 0) return Fail(error, path, errno);
  if (path.size() < sizeof endpoint_path) {
    std::memcpy(endpoint_path, path.c_str(), path.size() + 1);
    endpoint_dev = st.st_dev;
    endpoint_ino = st.st_ino;
    endpoint_bound = true;
  }
  return true;
}

}  // namespace

bool OpenConsoleEndpoint(const std::string& dir, const std::string& name, std::string* error) {
  if (listener >= 0) return true;
  if (!PrivateDir(dir, error)) return false;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(error, "socket", errno);
  if (!Bind(fd, dir, name, error)) {
    close(fd);
    return false;
  }
  if (listen(fd, 8) != 0) {
    Fail(error, dir + "/" + name, errno);
    close(fd);
    RemoveEndpoint();
    return false;
  }
  static bool restore_added = false;
  if (!restore_added) AddRestoreAction(RemoveEndpoint);
  restore_added = true;
  listener = fd;
  return true;
}

void CloseConsoleEndpoint() {
  if (listener < 0) return;
  close(listener);
  listener = -1;
  RemoveEndpoint();
}

int ConsoleEndpointFd() {
  return listener;
}

int AcceptConsole(bool* trusted) {
  if (listener < 0) return -1;
  int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return -1;
  uid_t peer = 0;
  *trusted = PeerUser(fd, &peer) && (peer == geteuid() || peer == 0);
  return fd;
}

bool PeerUser(int fd, uid_t* uid) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  *uid = peer.uid;
  return true;
}

SendResult SendMessage(int fd, const std::string& message) {
  for (;;) {
    ssize_t n = send(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(message.size())) return SendResult::Sent;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return SendResult::Busy;
    return SendResult::Gone;
  }
}

int ReceiveMessage(int fd, std::string* message) {
  message->resize(kLargestMessage);
  for (;;) {
    ssize_t n = recv(fd, message->data(), message->size(), MSG_DONTWAIT);
    if (n > 0) {
      message->resize(static_cast<size_t>(n));
      return 1;
    }
    message->clear();
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return -1;
  }
}

void CloseConsole(int fd) {
  if (fd >= 0) close(fd);
}

void FinishConsole(int fd, int64_t deadline_ms) {
  if (fd < 0) return;
  shutdown(fd, SHUT_WR);
  std::string dropped;
  for (int64_t now = MonotonicMs(); now < deadline_ms; now = MonotonicMs()) {
    int got = ReceiveMessage(fd, &dropped);
    if (got < 0) break;
    pollfd polled{fd, POLLIN, 0};
    if (got == 0 && poll(&polled, 1, static_cast<int>(deadline_ms - now)) <= 0) break;
  }
  close(fd);
}

int ConnectConsole(const std::string& path, std::string* error, int* err) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  sockaddr_un address;
  int dir_fd = -1;
  int fd = -1;
  *err = 0;
  if (!Address(dir, name, &address, &dir_fd))
    *err = errno;
  else if ((fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)) < 0)
    *err = errno;
  else if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    *err = errno;
  if (dir_fd >= 0) close(dir_fd);
  if (*err == 0) return fd;
  if (fd >= 0) close(fd);
  *error = std::strerror(*err);
  return -1;
}

int WaitReadable(const std::vector<int>& fds, int timeout_ms) {
  std::vector<pollfd> polled;
  for (int fd : fds) polled.push_back({fd, POLLIN, 0});
  if (poll(polled.data(), polled.size(), timeout_ms) <= 0) return -1;
  for (size_t i = 0; i < polled.size(); ++i)
    if (polled[i].revents != 0) return static_cast<int>(i);
  return -1;
}
