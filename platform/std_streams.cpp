#include "platform/std_streams.h"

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

}  // namespace

void WriteStandardOutput(const std::string& text) {
  WriteAll(STDOUT_FILENO, text);
}

void WriteStandardError(const std::string& text) {
  WriteAll(STDERR_FILENO, text);
}

bool StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}
