#include "league/outbound.h"

#include <cstdio>

#include "league/league.h"
#include "league/packet.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/plain_files.h"

namespace {

std::string WithoutSlash(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// The busy flag, taken as a mailer takes it: made only when it is not there, holding our
// process id.
bool TakeBusy(const std::string& busy, int wait_ms, std::string* error) {
  int64_t deadline = MonotonicMs() + wait_ms;
  for (;;) {
    int rc = CreateFlagFile(busy, std::to_string(ProcessId()) + "\n", error);
    if (rc != kFlagExists) return rc == 0;
    if (MonotonicMs() >= deadline) {
      *error = busy +
               " stays: a mailer is sending to that node (or one that ended left it: remove it "
               "when no mailer runs)";
      return false;
    }
    TheClock().SleepMs(50);
  }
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
  if (!MakeDirectory(dir, error)) return false;
  // A name taken by another file (its key's checksum met by chance) moves on to the next.
  std::string path;
  for (int n = 0;; ++n) {
    path = dir + "/" + PacketFileName(n == 0 ? key : key + "#" + std::to_string(n));
    if (!PathExists(path)) break;
    std::string held;
    if (ReadSmallFile(path, kLongestPacket, &held) && held == bytes) return true;  // not yet sent
    if (n == 100) {
      *error = dir + ": no free packet name";
      return false;
    }
  }
  if (!WriteFileWhole(path, bytes, error)) return false;
  std::string base = dir + "/" + OutboundBase(to);
  std::string ignored;
  if (!TakeBusy(base + ".bsy", wait_ms, error)) {
    RemoveFile(path, &ignored);
    return false;
  }
  bool ok = AppendLineSynced(base + ".flo", "^" + path + "\n", error);
  if (!ok) RemoveFile(path, &ignored);
  if (!RemoveFile(base + ".bsy", ok ? error : &ignored)) ok = false;
  return ok;
}
