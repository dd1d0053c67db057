#include "platform/mounts.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

}  // namespace

bool IsSmbFilesystem(long type) {
  constexpr uint32_t kCifsMagic = 0xFF534D42, kSmb2Magic = 0xFE534D42;
  uint32_t word = static_cast<uint32_t>(type);  // a signed word on 32-bit systems
  return word == kCifsMagic || word == kSmb2Magic;
}

// A mountinfo line: ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE
// SUPER-OPTIONS. The kernel's CIFS client names its protocol among the super options; with
// vers=1.0 a lock that one host holds did not keep another host out.
std::string UnsoundSharedFilesystem(const std::string& mountinfo, dev_t device) {
  std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::istringstream lines(mountinfo);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields = Split(line, ' ');
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (fields.size() < 3 || fields[2] != wanted || dash + 3 >= fields.size()) continue;
    const std::string& type = fields[dash + 1];
    if (type != "cifs" && type != "smb3") continue;
    for (const std::string& option : Split(fields[dash + 3], ','))
      if (option == "vers=1.0") return "SMB 1.0";
  }
  return "";
}

std::string UnsoundSharedFilesystem(const std::string& path) {
  struct statfs fs;
  struct stat st;
  const char* name = path.empty() ? "." : path.c_str();
  if (statfs(name, &fs) != 0 || !IsSmbFilesystem(fs.f_type) || stat(name, &st) != 0) return "";
  std::ifstream in("/proc/self/mountinfo");
  return UnsoundSharedFilesystem(std::string(std::istreambuf_iterator<char>(in), {}), st.st_dev);
}
