#include "league/outbound.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "league/league.h"
#include "league/packet.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

std::string WithoutSlash(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// The busy flag, taken as a mailer takes it: created only when it is not there.
bool TakeBusy(const std::string& busy, int wait_ms, std::string* error) {
  int64_t deadline = MonotonicMs() + wait_ms;
  for (;;) {
    int fd = open(busy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
    if (fd >= 0) {
      std::string pid = std::to_string(getpid()) + "\n";
      bool ok = WriteAll(fd, pid);
      close(fd);
      if (ok) return true;
      unlink(busy.c_str());
      *error = SystemError(busy);
      return false;
    }
    if (errno != EEXIST) {
      *error = SystemError(busy);
      return false;
    }
    if (MonotonicMs() >= deadline) {
      *error = busy +
               " stays: a mailer is sending to that node (or one that ended left it: remove "
               "it when no mailer runs)";
      return false;
    }
    usleep(50 * 1000);
  }
}

bool AppendLine(const std::string& flo, const std::string& line, std::string* error) {
  int fd = open(flo.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0664);
  if (fd < 0) {
    *error = SystemError(flo);
    return false;
  }
  // A last line without its end (a mailer's or a sysop's) gets one first.
  std::string text = line;
  off_t size = lseek(fd, 0, SEEK_END);
  char last = '\n';
  if (size > 0 && pread(fd, &last, 1, size - 1) == 1 && last != '\n') text = "\n" + text;
  bool ok = WriteAll(fd, text) && fsync(fd) == 0;
  if (!ok) *error = SystemError(flo);
  close(fd);
  return ok;
}

std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

}  // namespace

std::string OutboundBase(const FtnAddress& to) {
  return Hex(static_cast<uint32_t>(to.Net), 4) + Hex(static_cast<uint32_t>(to.Node), 4);
}

std::string OutboundDir(const std::string& outbound, int own_zone, const FtnAddress& to) {
  std::string dir = WithoutSlash(outbound);
  if (to.Zone != own_zone) {
    dir += '.';
    dir += Hex(static_cast<uint32_t>(to.Zone), 3);
  }
  return dir;
}

bool QueueFile(const std::string& outbound, int own_zone, const FtnAddress& to,
               const std::string& key, const std::string& bytes, int wait_ms, std::string* error) {
  std::string dir = FullPath(OutboundDir(outbound, own_zone, to));
  if (!MakeDir(dir, error)) return false;
  // A name taken by another file (its key's checksum met by chance) moves on to the next.
  std::string path;
  for (int n = 0;; ++n) {
    path = dir + "/" + PacketFileName(n == 0 ? key : key + "#" + std::to_string(n));
    if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) break;
    std::string held;
    if (ReadSmall(path, kLongestPacket, &held) && held == bytes) return true;  // not yet sent
    if (n == 100) {
      *error = dir + ": no free packet name";
      return false;
    }
  }
  if (!WriteWhole(path, bytes, error)) return false;
  std::string base = dir + "/" + OutboundBase(to);
  if (!TakeBusy(base + ".bsy", wait_ms, error)) {
    unlink(path.c_str());
    return false;
  }
  bool ok = AppendLine(base + ".flo", "^" + path + "\n", error);
  unlink((base + ".bsy").c_str());
  if (!ok) unlink(path.c_str());
  return ok;
}
