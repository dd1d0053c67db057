#include "platform/plain_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

bool Fail(const std::string& what, std::string* error) {
  *error = what + ": " + std::strerror(errno);
  return false;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// In a directory shared through its group (setgid) what this process makes is writable by that
// group whatever the umask, so that the next member of the group can go on with it.
bool InSharedDirectory(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat info;
  return stat(dir.c_str(), &info) == 0 && (info.st_mode & S_ISGID);
}

void ShareMade(int fd, const std::string& path) {
  if (InSharedDirectory(path)) (void)fchmod(fd, 0664);
}

}  // namespace

bool MakeDirectory(const std::string& dir, std::string* error) {
  if (mkdir(dir.c_str(), 0775) == 0) {
    if (InSharedDirectory(dir)) (void)chmod(dir.c_str(), 02775);
    return true;
  }
  return errno == EEXIST || Fail(dir, error);
}

bool WriteFileWhole(const std::string& path, const std::string& bytes, std::string* error) {
  std::string temporary = path.substr(0, path.size() - 1) + "$";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0664);
  if (fd < 0) return Fail(temporary, error);
  ShareMade(fd, temporary);
  bool ok = (WriteAll(fd, bytes) && fsync(fd) == 0) || Fail(temporary, error);
  if (close(fd) != 0 && ok) ok = Fail(temporary, error);
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) ok = Fail(path, error);
  if (!ok) unlink(temporary.c_str());
  return ok;
}

bool ReadSmallFile(const std::string& path, size_t longest, std::string* bytes) {
  // Not blocking on a FIFO that someone left under the name.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  bytes->assign(longest + 1, '\0');
  size_t got = 0;
  for (ssize_t n;
       got < bytes->size() && (n = read(fd, bytes->data() + got, bytes->size() - got)) > 0;)
    got += static_cast<size_t>(n);
  close(fd);
  bytes->resize(got);
  return got <= longest;
}

bool MoveFileInto(const std::string& from, const std::string& dir, const std::string& name,
                  std::string* error) {
  if (!MakeDirectory(dir, error)) return false;
  std::string to = dir + "/" + name;
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return Fail(from, error);
  // Another filesystem: copied, bounded (a larger file stays where it is).
  std::string bytes;
  if (!ReadSmallFile(from, 1 << 20, &bytes)) {
    *error = from + ": not a regular file of at most 1 MiB, left where it is";
    return false;
  }
  return WriteFileWhole(to, bytes, error) && RemoveFile(from, error);
}

bool RemoveFile(const std::string& path, std::string* error) {
  return unlink(path.c_str()) == 0 || Fail(path, error);
}

bool PathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

int CreateFlagFile(const std::string& path, const std::string& text, std::string* error) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
  if (fd < 0) {
    if (errno == EEXIST) return kFlagExists;
    int err = errno;
    Fail(path, error);
    return err;
  }
  ShareMade(fd, path);
  bool ok = WriteAll(fd, text);
  int err = errno;
  close(fd);
  if (ok) return 0;
  unlink(path.c_str());
  errno = err;
  Fail(path, error);
  return err;
}

bool AppendLineSynced(const std::string& path, const std::string& line, std::string* error) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0664);
  if (fd < 0) return Fail(path, error);
  std::string text = line;
  off_t size = lseek(fd, 0, SEEK_END);
  if (size == 0) ShareMade(fd, path);
  char last = '\n';
  if (size > 0 && pread(fd, &last, 1, size - 1) == 1 && last != '\n') text = "\n" + text;
  bool ok = (WriteAll(fd, text) && fsync(fd) == 0) || Fail(path, error);
  if (close(fd) != 0 && ok) ok = Fail(path, error);
  return ok;
}

int ProcessId() {
  return static_cast<int>(getpid());
}

int64_t UnixSeconds() {
  return static_cast<int64_t>(time(nullptr));
}

std::string LocalTimeText(int64_t unix_seconds, const char* format) {
  time_t when = static_cast<time_t>(unix_seconds);
  struct tm local;
  localtime_r(&when, &local);
  char text[64];
  size_t n = std::strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}
