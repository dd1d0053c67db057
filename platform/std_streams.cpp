#include "platform/std_streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nobody to tell
    done += static_cast<size_t>(n);
  }
}

bool SameDevice(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev &&
         sa.st_ino == sb.st_ino && sa.st_dev == sb.st_dev;
}

}  // namespace

void WriteStandardOutput(const std::string& text) {
  WriteAll(STDOUT_FILENO, text);
}

void WriteStandardError(const std::string& text) {
  WriteAll(STDERR_FILENO, text);
}

void SayOnTerminals(const std::string& text, bool on_output) {
  bool error_terminal = isatty(STDERR_FILENO) == 1;
  if (error_terminal) WriteAll(STDERR_FILENO, text);
  if (!on_output || isatty(STDOUT_FILENO) != 1) return;
  if (error_terminal && SameDevice(STDOUT_FILENO, STDERR_FILENO)) return;
  WriteAll(STDOUT_FILENO, text);
}
