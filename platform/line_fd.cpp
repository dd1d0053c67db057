#include "platform/line_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/screen.h"

namespace {

constexpr size_t kReceiveLimit = 65536;   // beyond it, bytes wait in the kernel
constexpr unsigned kPtySlaveMajor = 136;  // UNIX98 pseudo-terminal slaves: 136 to 143

bool SameTerminal(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

int SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

}  // namespace

FdLine::FdLine(int in_fd, int out_fd, bool owned) : in_fd_(in_fd), out_fd_(out_fd), owned_(owned) {
  in_flags_ = SetNonBlocking(in_fd_);
  if (out_fd_ != in_fd_) out_flags_ = SetNonBlocking(out_fd_);
  OpenBlockingWriter();
}

FdLine::~FdLine() {
  Restore();
  if (block_fd_ >= 0) close(block_fd_);
  if (owned_) {
    close(in_fd_);
    if (out_fd_ != in_fd_) close(out_fd_);
  }
}

// A pseudo-terminal takes only a few KiB per write when it cannot block: a full buffer
// written to it non-blocking costs dozens of writes and polls. A second, blocking open of the
// same terminal lets one write wait in the kernel for the whole buffer instead.
void FdLine::OpenBlockingWriter() {
  struct stat st;
  if (fstat(out_fd_, &st) != 0 || !S_ISCHR(st.st_mode) || major(st.st_rdev) < kPtySlaveMajor ||
      major(st.st_rdev) >= kPtySlaveMajor + 8)
    return;
  std::string path = "/proc/self/fd/" + std::to_string(out_fd_);
  block_fd_ = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

void FdLine::UseTelnet() {
  telnet_ = std::make_unique<TelnetCodec>();
  telnet_->Start(&tx_);
}

void FdLine::WatchDcd() {
  int status = 0;
  dcd_ = ioctl(in_fd_, TIOCMGET, &status) == 0;
}

void FdLine::MakeTerminalsRaw() {
  int fds[2] = {in_fd_, out_fd_};
  for (int i = 0; i < 2; ++i) {
    int fd = fds[i];
    if (!isatty(fd) || (i == 1 && SameTerminal(in_fd_, out_fd_))) continue;
    termios t;
    if (tcgetattr(fd, &t) != 0) continue;
    saved_[i] = {fd, t};
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8 | CREAD | CLOCAL;  // DCD is watched by us, not by the driver
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
  }
}

// Signal-safe: only tcsetattr and fcntl.
void FdLine::Restore() {
  for (SavedTerminal& s : saved_)
    if (s.fd >= 0) tcsetattr(s.fd, TCSANOW, &s.settings);
  // Reverse order: both may share one open file description, whose first flags count.
  if (out_flags_ >= 0) fcntl(out_fd_, F_SETFL, out_flags_);
  if (in_flags_ >= 0) fcntl(in_fd_, F_SETFL, in_flags_);
}

void FdLine::EnableHardwareFlow() {
  if (!dcd_) return;  // RTS/CTS only means something on a serial port
  termios t;
  if (tcgetattr(in_fd_, &t) != 0) return;
  t.c_cflag |= CRTSCTS;
  tcsetattr(in_fd_, TCSANOW, &t);
}

void FdLine::LoseCarrier() {
  carrier_ = false;
  tx_.clear();  // nobody will take these bytes any more
  tx_start_ = 0;
}

void FdLine::ReadAvailable() {
  uint8_t buf[4096];
  while (carrier_ && rx_.size() < kReceiveLimit) {
    ssize_t n = read(in_fd_, buf, sizeof buf);
    if (n > 0) {
      if (telnet_)
        telnet_->FromWire(buf, static_cast<size_t>(n), &rx_, &tx_);
      else
        rx_.insert(rx_.end(), buf, buf + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    LoseCarrier();  // end of file, EIO after a hang-up, a reset connection
  }
}

// One look at both descriptors that takes no byte which has not arrived: a poll, and a read
// only when the input side has something to tell (bytes, an end of file, a hang-up). The
// output side can hang up on its own when it is another descriptor (stdio on pipes).
void FdLine::Look() {
  short in_events = rx_.size() < kReceiveLimit ? POLLIN : 0;
  pollfd p[2] = {{in_fd_, in_events, 0}, {out_fd_, 0, 0}};
  nfds_t n = out_fd_ == in_fd_ ? 1 : 2;
  if (poll(p, n, 0) <= 0) return;
  if (p[0].revents) ReadAvailable();
  if (n == 2 && (p[1].revents & (POLLHUP | POLLERR | POLLNVAL))) LoseCarrier();
}

// The periodic check asks on every write. While bytes wait to be sent (a burst of output)
// the writes themselves tell of a hang-up (EPIPE, EIO, or POLLHUP when one would block), so
// the descriptors are looked at only every kLookEveryMs of the clock: then a hang-up of the
// input side alone costs at most that much more of the burst.
bool FdLine::Carrier() {
  if (!carrier_) return false;
  if (HangupPending()) LoseCarrier();
  if (!carrier_) return false;
  int64_t now = TheClock().NowMs();
  if (Pending() > 0 && now - last_look_ms_ < kLookEveryMs) return true;
  last_look_ms_ = now;
  Look();
  if (carrier_ && dcd_) {
    int status = 0;
    if (ioctl(in_fd_, TIOCMGET, &status) == 0 && !(status & TIOCM_CAR)) LoseCarrier();
  }
  return carrier_;
}

bool FdLine::CharWaiting() {
  if (rx_.empty() && carrier_) Look();
  return !rx_.empty();
}

uint8_t FdLine::Receive() {
  if (!CharWaiting()) return 0;
  uint8_t c = rx_.front();
  rx_.pop_front();
  return c;
}

bool FdLine::OutputReady() {
  return !carrier_ || Pending() < kTransmitBufferSize;
}

void FdLine::Drain() {
  while (carrier_ && Pending() > 0) {
    ssize_t n = write(out_fd_, tx_.data() + tx_start_, Pending());
    if (n > 0) {
      tx_start_ += static_cast<size_t>(n);
      timed_out_ = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    LoseCarrier();  // EPIPE, EIO, ECONNRESET: the caller is gone
  }
  Compact();
}

// Sent bytes leave the buffer once it is empty or they are a buffer's worth.
void FdLine::Compact() {
  if (tx_start_ > 0 && (tx_start_ == tx_.size() || tx_start_ > kTransmitBufferSize)) {
    tx_.erase(0, tx_start_);
    tx_start_ = 0;
  }
}

// Until the output side can take bytes, or the input side has something: a caller's bytes
// are taken into the receive buffer meanwhile (an end of file drops the carrier), and a
// hang-up of either side wakes the poll.
void FdLine::WaitWritable(int timeout_ms) {
  short in_events = rx_.size() < kReceiveLimit ? POLLIN : 0;
  pollfd p[2] = {{out_fd_, POLLOUT, 0}, {in_fd_, in_events, 0}};
  if (out_fd_ == in_fd_) p[0].events |= in_events;
  nfds_t n = out_fd_ == in_fd_ ? 1 : 2;
  if (poll(p, n, timeout_ms) <= 0) return;
  if ((p[0].revents & POLLIN) || (n == 2 && p[1].revents)) ReadAvailable();
}

// One blocking write of the whole buffer, which waits in the kernel until the terminal has
// taken it all, or returns what it took when the time-out comes (nothing: the transmit
// time-out). A hang-up ends a blocked write too (EIO).
bool FdLine::WriteBlocking() {
  if (HangupPending()) {
    LoseCarrier();
    return true;
  }
  AlarmAfterMs(timeout_ms_);
  ssize_t n = write(block_fd_, tx_.data() + tx_start_, Pending());
  int error = errno;
  AlarmAfterMs(0);
  if (n > 0) {
    tx_start_ += static_cast<size_t>(n);
    Compact();
    return true;
  }
  if (n < 0 && error == EINTR && !HangupPending()) {
    timed_out_ = true;
    return false;
  }
  LoseCarrier();
  return true;
}

// A full buffer drains first; a peer that takes nothing for the whole time-out is the
// driver's transmit time-out. Once timed out, a full buffer fails at once until the peer
// takes something again, so the goodbye does not wait a minute per character.
bool FdLine::WaitRoom() {
  if (Pending() < kTransmitBufferSize) return true;
  if (block_fd_ >= 0 && !timed_out_) return WriteBlocking();
  Drain();
  int64_t since = MonotonicMs();
  while (carrier_ && Pending() >= kTransmitBufferSize) {
    if (timed_out_) return false;
    int64_t waited = MonotonicMs() - since;
    if (waited >= timeout_ms_) {
      timed_out_ = true;
      return false;
    }
    size_t before = Pending();
    WaitWritable(static_cast<int>(timeout_ms_ - waited));
    Drain();
    if (Pending() < before) since = MonotonicMs();
  }
  return true;
}

bool FdLine::Transmit(uint8_t c) {
  if (!carrier_) return true;  // the carrier check ends the door; the byte has nowhere to go
  if (!WaitRoom()) return false;
  if (carrier_) QueueBlock(&c, 1);
  return true;
}

// As many bytes at a time as the buffer has room for, so that it stays as bounded as with
// single bytes.
bool FdLine::TransmitBlock(const uint8_t* data, size_t size) {
  while (size > 0 && carrier_) {
    if (!WaitRoom()) return false;
    if (!carrier_) break;
    size_t n = std::min(size, kTransmitBufferSize - Pending());
    QueueBlock(data, n);
    data += n;
    size -= n;
  }
  return true;
}

void FdLine::Queue(uint8_t c) {
  if (telnet_)
    telnet_->ToWire(c, &tx_);
  else
    tx_ += static_cast<char>(c);
}

// Plain bytes go in whole runs; only PC characters and clears (utf8) and IAC (telnet) need
// more.
void FdLine::QueueBlock(const uint8_t* data, size_t size) {
  if (!utf8_ && !telnet_) {
    tx_.append(reinterpret_cast<const char*>(data), size);
    return;
  }
  size_t at = 0;
  while (at < size) {
    size_t plain = at;
    while (plain < size && !NeedsTranslation(data[plain])) ++plain;
    tx_.append(reinterpret_cast<const char*>(data + at), plain - at);
    if (plain == size) break;
    QueueTranslated(data, plain);
    at = plain + 1;
  }
}

bool FdLine::NeedsTranslation(uint8_t c) const {
  return (utf8_ && (c >= 0x80 || c == kFormFeed)) || (telnet_ && c == 0xFF);
}

// A terminal that is not a BBS terminal (xterm, tmux, a Linux console) takes a form feed for a
// line feed, so in UTF-8 mode a plain text caller's form feed goes as a clear and a cursor
// home. ANSI and mono callers get their clears as such from the writer already.
void FdLine::QueueTranslated(const uint8_t* data, size_t i) {
  uint8_t c = data[i];
  if (utf8_ && c >= 0x80) {
    for (const char* p = Cp437ToUtf8(c); *p; ++p) Queue(static_cast<uint8_t>(*p));
  } else if (utf8_ && c == kFormFeed) {
    tx_ += "\x1b[H\x1b[2J";
  } else {
    Queue(c);
  }
}

void FdLine::UseUtf8() {
  utf8_ = true;
}
