// Choosing the caller's line from the FOSSIL variable.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/line.h"
#include "platform/line_fd.h"
#include "platform/line_telnet.h"
#include "platform/process.h"

namespace {

std::unique_ptr<FdLine> opened;
bool opened_stdio = false;

void RestoreOpenedLine() {
  if (opened) opened->Restore();
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string SystemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

void NoDelay(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // fails harmlessly on non-sockets
}

int Connect(const std::string& where, std::string* error) {
  size_t colon = where.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == where.size()) {
    *error = "tcp:HOST:PORT expected, got tcp:" + where;
    return -1;
  }
  std::string host = where.substr(0, colon), port = where.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (rc != 0) {
    *error = "tcp:" + where + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      *error = SystemError("tcp:" + where);
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

std::unique_ptr<FdLine> OpenBackend(const std::string& spec, bool* is_stdio, std::string* error) {
  *is_stdio = false;
  if (spec.empty() || Lower(spec) == "stdio") {
    *is_stdio = true;
    auto line = std::make_unique<FdLine>(STDIN_FILENO, STDOUT_FILENO, false);
    line->MakeTerminalsRaw();
    return line;
  }
  if (Lower(spec.substr(0, 3)) == "fd:") {
    char* end = nullptr;
    long fd = std::strtol(spec.c_str() + 3, &end, 10);
    if (spec.size() == 3 || *end != '\0' || fd < 0 || fd > INT_MAX ||
        fcntl(static_cast<int>(fd), F_GETFD) < 0) {
      *error = "no open descriptor in " + spec;
      return nullptr;
    }
    NoDelay(static_cast<int>(fd));
    auto line = std::make_unique<FdLine>(static_cast<int>(fd), static_cast<int>(fd), false);
    line->MakeTerminalsRaw();
    return line;
  }
  if (Lower(spec.substr(0, 4)) == "tcp:") {
    int fd = Connect(spec.substr(4), error);
    if (fd < 0) return nullptr;
    NoDelay(fd);
    return std::make_unique<FdLine>(fd, fd, true);
  }
  if (spec.find('/') != std::string::npos) {
    int fd = open(spec.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      *error = SystemError(spec);
      return nullptr;
    }
    auto line = std::make_unique<FdLine>(fd, fd, true);
    line->MakeTerminalsRaw();
    line->WatchDcd();  // a real serial port answers TIOCMGET, a pseudo-terminal does not
    return line;
  }
  *error = "unknown FOSSIL line: " + spec;
  return nullptr;
}

}  // namespace

// The backend comes first; options follow it after commas: "telnet" (raw telnet on the
// line) and "utf8" (a caller whose terminal speaks UTF-8 rather than the PC character set).
bool OpenTheLine(const std::string& spec, std::string* error) {
  CloseTheLine();
  size_t comma = spec.find(',');
  std::string backend = spec.substr(0, comma);
  bool telnet = false, utf8 = false;
  while (comma != std::string::npos) {
    size_t next = spec.find(',', comma + 1);
    std::string option = Lower(spec.substr(comma + 1, next - comma - 1));
    if (option == "telnet") {
      telnet = true;
    } else if (option == "utf8" || option == "utf-8") {
      utf8 = true;
    } else {
      if (error) *error = "unknown FOSSIL option: " + option;
      return false;
    }
    comma = next;
  }
  std::string message;
  if (telnet && !TelnetAvailable(&message)) {
    if (error) *error = message;
    return false;
  }
  bool is_stdio = false;
  std::unique_ptr<FdLine> line = OpenBackend(backend, &is_stdio, &message);
  if (!line) {
    if (error) *error = message;
    return false;
  }
  if (telnet) line->UseTelnet();
  if (utf8) line->UseUtf8();
  opened = std::move(line);
  opened_stdio = is_stdio;
  AddRestoreAction(RestoreOpenedLine);
  SetLine(opened.get());
  return true;
}

void CloseTheLine() {
  if (!opened) return;
  if (HaveLine() && &TheLine() == opened.get()) SetLine(nullptr);
  opened.reset();  // restores the terminal and closes what it opened
  opened_stdio = false;
}

bool LineIsStdio() {
  return opened && opened_stdio;
}

bool IsStreamSocket(int fd) {
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) return false;
  int type = 0;
  socklen_t size = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM;
}

std::string SocketLineProblem(int fd) {
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) return "";
  int type = 0, listening = 0;
  socklen_t size = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0)
    return std::string("a socket: ") + std::strerror(errno);
  if (type == SOCK_DGRAM) return "a datagram socket";
  if (type != SOCK_STREAM) return "a socket that is not a stream";
  size = sizeof listening;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening)
    return "a listening socket";
  sockaddr_storage peer{};
  size = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0)
    return std::string("a socket with no peer (") + std::strerror(errno) + ")";
  return "";
}
