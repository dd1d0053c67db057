#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <grp.h>
#include <linux/magic.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "platform/byte_lanes.h"
#include "platform/mounts.h"

namespace {

constexpr int kShortRead = 100;
constexpr int kWriteFailed = 101;  // any failed or short write, whatever the system said
constexpr int kNotOpen = 103;
constexpr size_t kMaxLine = 255;
// A write that the filesystem refused to take past its cache, to be made through it instead.
constexpr int kDirectRefused = -1;
constexpr size_t kDirectAlign = 4096, kDirectChunk = size_t{1} << 20;

bool AllShared = false;

// Filesystems of one host's own disks and memory: its page cache is the file's only copy.
bool IsLocalFilesystem(int64_t type) {
  constexpr int64_t kZfs = 0x2fc12fc1, kBcachefs = 0xca451a4e, kExfat = 0x2011bab0;
  switch (type) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case kZfs:
    case kBcachefs:
    case kExfat:
      return true;
    default:
      return false;
  }
}

// Whether the directory of `path` is on SMB, asked once for each directory a run uses in turn
// (on SMB every statfs is a turn to the server).
bool InSmbDirectory(const std::string& path) {
  static std::string last_directory;
  static bool last_answer = false;
  size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (directory != last_directory) {
    struct statfs fs;
    last_answer = statfs(directory.c_str(), &fs) == 0 && IsSmbFilesystem(fs.f_type);
    last_directory = directory;
  }
  return last_answer;
}

int LastError() {
  return DosErrorFromErrno(errno);
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// DOS tells a missing directory (3) from a missing file (2).
int PathError(const std::string& path) {
  int err = errno;
  if (err == ENOENT) {
    size_t slash = path.rfind('/', path.size() > 1 ? path.size() - 2 : 0);
    struct stat st;
    if (slash != std::string::npos && slash > 0 && stat(path.substr(0, slash).c_str(), &st) != 0)
      return 3;
  }
  return DosErrorFromErrno(err);
}

// The entry of `dir` whose name matches `name` without regard to case; empty if none.
std::string FindEntry(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

// Directory part (with its trailing '/', or empty) and last component of a path.
void SplitPath(const std::string& path, std::string* dir, std::string* name) {
  size_t slash = path.rfind('/');
  *dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The directory that holds `path` ("." for a bare name).
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A directory shared through its group (setgid) hands its group to every file made in it; the
// file must also be writable by that group, whatever the umask, or the next member of the group
// who runs the door cannot write what this one made (root by hand, say).
void ShareWithGroup(int fd, const std::string& path) {
  struct stat dir;
  if (stat(DirectoryOf(path).c_str(), &dir) != 0 || !(dir.st_mode & S_ISGID)) return;
  // The file is this process's own and new: nothing but a vanished file makes this fail, and
  // then there is nobody left to share it with.
  (void)fchmod(fd, 0664);
}

// Opens `path` with `flags`, which hold O_CREAT: a file that this open makes is shared with the
// directory's group (ShareWithGroup). `created` tells whether it was new. A file that is there
// already, the usual case, costs one open.
int OpenCreating(const std::string& path, int flags, bool* created = nullptr) {
  if (created) *created = false;
  for (int tries = 0; tries < 3; ++tries) {
    int fd = -1;
    if (!(flags & O_EXCL)) {
      fd = open(path.c_str(), (flags & ~O_CREAT) | O_CLOEXEC);
      if (fd >= 0 || errno != ENOENT) return fd;
    }
    fd = open(path.c_str(), flags | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ShareWithGroup(fd, path);
      if (created) *created = true;
      return fd;
    }
    if (errno != EEXIST || (flags & O_EXCL)) return -1;
    // Another node made it in between: open theirs.
  }
  // Still there and not there: a symbolic link to a missing file, which is made as ever.
  return open(path.c_str(), flags | O_CLOEXEC, 0666);
}

std::string UserName(uid_t uid) {
  passwd entry, *found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  group entry, *found = nullptr;
  char buffer[4096];
  if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->gr_name;
  return std::to_string(gid);
}

// `text` as one word of a shell command: quoted when it holds anything but plain characters.
std::string ShellWord(const std::string& text) {
  if (text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                             "/._-+@%,:") == std::string::npos)
    return text;
  std::string word = "'";
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

std::string Octal(mode_t mode) {
  char text[8];
  snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The system's text for `err`, with the file's owner and the commands that let this user write
// it when `err` refused access to a file that exists. errno is left as `err`, for the caller's
// DOS error.
std::string Reason(int err, const std::string& path) {
  std::string text = std::strerror(err);
  if (err == EACCES || err == EPERM) {
    std::string fix = AccessFix(path);
    if (!fix.empty()) text += " (" + fix + ")";
  }
  errno = err;
  return text;
}

bool WriteAll(int fd, const void* data, size_t size, off_t at, bool positioned) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = positioned ? pwrite(fd, p, size, at) : write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;  // a disk that takes nothing more
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
    at += n;
  }
  return true;
}

}  // namespace

int DosErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EBADF:
      return 6;
    case ENOMEM:
      return 8;
    case EXDEV:
      return 17;
    case EROFS:
      return 150;
    case ENOSPC:
      return kWriteFailed;
    case EIO:
      return 162;
    default:
      return 5;  // EACCES, EPERM, EISDIR, EEXIST, EBUSY and the rest: access denied
  }
}

// Every component is matched in its directory; an exact match wins, then the first entry
// that differs only in case. Components that match nothing are kept as written. A path that
// exists as written costs one lstat, a missing file in an existing directory one search.
std::string ResolveCase(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  size_t slash = path.rfind('/');
  std::string part = path.substr(slash == std::string::npos ? 0 : slash + 1);
  std::string dir(slash == 0 ? 1 : 0, '/');  // made, not assigned: GCC 12 warns falsely of overlap
  if (slash != std::string::npos && slash > 0) {
    std::string written = path.substr(0, slash);
    std::string resolved = ResolveCase(written);
    dir = resolved + '/';
    if (resolved != written && Exists(dir + part)) return dir + part;
  }
  if (part.empty() || part == "." || part == "..") return dir + part;
  std::string match = FindEntry(dir, part);
  return dir + (match.empty() ? part : match);
}

bool FindFirst(const std::string& pattern, int64_t* size) {
  std::string dir, name;
  std::string real = ResolveCase(pattern);
  SplitPath(real, &dir, &name);
  if (name.empty() || name == "." || name == "..") return false;
  // A name without wildcards has been looked for without case by ResolveCase already.
  if (name.find_first_of("*?[\\") == std::string::npos) {
    struct stat st;
    if (lstat(real.c_str(), &st) != 0) return false;
    if (size) *size = stat(real.c_str(), &st) == 0 ? st.st_size : 0;
    return true;
  }
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (fnmatch(name.c_str(), entry.c_str(), FNM_CASEFOLD | FNM_PERIOD) != 0 &&
        strcasecmp(name.c_str(), entry.c_str()) != 0)
      continue;
    found = true;
    if (size) {
      struct stat st;
      *size = stat((dir + entry).c_str(), &st) == 0 ? st.st_size : 0;
    }
    break;
  }
  closedir(d);
  return found;
}

int DeleteFile(const std::string& path) {
  std::string real = ResolveCase(path);
  return unlink(real.c_str()) == 0 ? 0 : PathError(real);
}

int RenameFile(const std::string& from, const std::string& to) {
  std::string real = ResolveCase(from);
  return rename(real.c_str(), ResolveCase(to).c_str()) == 0 ? 0 : PathError(real);
}

int SetReadOnly(const std::string& path) {
  std::string real = ResolveCase(path);
  struct stat st;
  if (stat(real.c_str(), &st) != 0) return LastError();
  mode_t mode = st.st_mode & 07777 & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  return chmod(real.c_str(), mode) == 0 ? 0 : LastError();
}

int SetArchive(const std::string& path) {
  std::string real = ResolveCase(path);
  struct stat st;
  if (stat(real.c_str(), &st) != 0) return LastError();
  return chmod(real.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0 ? 0 : LastError();
}

int GetCurrentDir(std::string* dir) {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return LastError();
  *dir = buf;
  return 0;
}

int ChangeDir(const std::string& dir) {
  std::string real = ResolveCase(dir);
  return chdir(real.c_str()) == 0 ? 0 : (errno == ENOENT ? 3 : LastError());
}

bool OnSharedFilesystem(int fd) {
  struct statfs fs;
  return AllShared || (fstatfs(fd, &fs) == 0 && !IsLocalFilesystem(fs.f_type));
}

bool OnSharedFilesystem(const std::string& path) {
  struct statfs fs;
  return AllShared ||
         (statfs(path.empty() ? "." : path.c_str(), &fs) == 0 && !IsLocalFilesystem(fs.f_type));
}

void TreatAllFilesystemsAsShared(bool all) {
  AllShared = all;
}

// RecordFile

RecordFile::~RecordFile() {
  Close();
}

int RecordFile::OpenAs(const std::string& path, int flags, int record_size) {
  Close();
  if (record_size < 1) return 12;  // bad file access code
  std::string real = ResolveCase(path);
  // On SMB the file is opened past this host's cache (O_DIRECT), which the kernel's client
  // does for any offset and length: every read and write of it goes to the server, exactly
  // the bytes asked for. Through the cache, with two hosts, a record now and then lost a game
  // that another node had saved: the client may send a whole cached page with a write, and it
  // drops what it cached only once it has taken in that its lease was broken.
  direct_ = !AllShared && InSmbDirectory(real);
  if (direct_) flags |= O_DIRECT;
  fd_ = (flags & O_CREAT) ? OpenCreating(real, flags) : open(real.c_str(), flags | O_CLOEXEC);
  if (fd_ < 0) return PathError(real);
  record_size_ = record_size;
  pos_ = 0;
  shared_ = direct_ || OnSharedFilesystem(fd_);
  written_ = shared_ && (flags & O_TRUNC);
  fresh_.clear();
  if (!shared_ || (flags & O_TRUNC)) return 0;
  int rc = ReadFresh(real);
  if (rc != 0) Close();
  return rc;
}

// Measured on GlusterFS through two mounts: buffered reads under the lock returned another
// host's earlier data (this host's page cache), and the size (fstat, even a forced statx)
// lagged behind appends when the writer had synced (the client's attribute cache). A read on
// a descriptor of its own opened O_DIRECT returned the data the server held, up to the size
// this host knows.
int RecordFile::ReadFresh(const std::string& real) {
  int fd = fd_;
  bool direct = direct_;
  if (!direct_) {
    // Even an O_DIRECT read ends at the size this host has cached: a file that another host
    // emptied and filled again read as empty. A change of attributes goes to the server and
    // brings its size back with the answer (a forced statx did not: the client's own cache
    // answered it). The mode set to itself changes nothing. Setting the times to now (the way
    // for a file this user does not own) does the same, but lost a record in some runs where
    // the nodes' clock ran ahead of the server's: the client's caches go by the times.
    struct stat st;
    if (fstat(fd_, &st) != 0 || fchmod(fd_, st.st_mode & 07777) != 0) futimens(fd_, nullptr);
    fd = open(real.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    direct = fd >= 0;
    if (!direct) {
      // A filesystem without O_DIRECT: at least no page this host cached.
      fd = fd_;
      posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    }
  }
  void* raw = nullptr;
  bool own = fd != fd_;
  if (posix_memalign(&raw, kDirectAlign, kDirectChunk) != 0) {
    if (own) close(fd);
    return 8;
  }
  std::unique_ptr<void, decltype(&free)> buffer(raw, free);
  const uint8_t* bytes = static_cast<const uint8_t*>(raw);
  int rc = 0;
  for (off_t at = 0;;) {
    ssize_t n = pread(fd, raw, kDirectChunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      rc = LastError();
      break;
    }
    fresh_.insert(fresh_.end(), bytes, bytes + n);
    at += n;
    // A direct read short of its chunk is the end; the next offset would not be aligned.
    if (n == 0 || (direct && static_cast<size_t>(n) < kDirectChunk)) break;
  }
  if (own) close(fd);
  return rc;
}

int RecordFile::Open(const std::string& path, int record_size) {
  return OpenAs(path, O_RDWR, record_size);
}

int RecordFile::OpenRead(const std::string& path, int record_size) {
  return OpenAs(path, O_RDONLY, record_size);
}

int RecordFile::Create(const std::string& path, int record_size) {
  return OpenAs(path, O_RDWR | O_CREAT | O_TRUNC, record_size);
}

int RecordFile::Seek(int64_t record) {
  if (fd_ < 0) return kNotOpen;
  if (record < 0) return 131;  // negative seek
  pos_ = record;
  return 0;
}

int RecordFile::Read(void* record) {
  int64_t got = 0;
  int rc = ReadRecords(record, 1, &got);
  return rc != 0 || got == 1 ? rc : kShortRead;
}

int RecordFile::Write(const void* record) {
  return WriteRecords(record, 1);
}

int RecordFile::ReadRecords(void* records, int64_t max, int64_t* got) {
  *got = 0;
  if (fd_ < 0) return kNotOpen;
  char* p = static_cast<char*>(records);
  size_t want = static_cast<size_t>(std::max<int64_t>(max, 0)) * static_cast<size_t>(record_size_);
  size_t have = 0;
  off_t at = static_cast<off_t>(pos_ * record_size_);
  if (shared_) {
    size_t from = std::min(fresh_.size(), static_cast<size_t>(at));
    have = std::min(want, fresh_.size() - from);
    if (have > 0) std::memcpy(p, fresh_.data() + from, have);
    want = have;
  }
  while (have < want) {
    ssize_t n = pread(fd_, p + have, want - have, at + static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  *got = static_cast<int64_t>(have / static_cast<size_t>(record_size_));
  pos_ += *got;
  return 0;
}

int RecordFile::WriteRecords(const void* records, int64_t count) {
  if (fd_ < 0) return kNotOpen;
  if (count <= 0) return 0;
  size_t size = static_cast<size_t>(count) * static_cast<size_t>(record_size_);
  off_t at = static_cast<off_t>(pos_ * record_size_);
  if (shared_) {
    int rc = WriteShared(records, size, at);
    if (rc != 0) return rc;
  } else if (!WriteAll(fd_, records, size, at, true)) {
    return kWriteFailed;
  }
  pos_ += count;
  return 0;
}

// Measured on NFS v3 through two mounts: a record written through the page cache went to the
// server with the rest of its page as this host had cached it, which held the other host's
// records as they were before; their last changes were lost. Written past the cache, only the
// record's own bytes go. A filesystem that refuses O_DIRECT (EINVAL, when it is set, at the
// write or at its sync) gets the record through the cache, with this host's clean pages of the
// file dropped first, so that the page around it is read from the server again.
// On SMB the file's own descriptor was opened past the cache, for any offset and length.
int RecordFile::WriteShared(const void* records, size_t size, off_t at) {
  written_ = true;
  int rc = direct_     ? (WriteAll(fd_, records, size, at, true) ? 0 : kWriteFailed)
           : buffered_ ? kDirectRefused
                       : WriteDirect(records, size, at);
  if (rc == kDirectRefused) {
    buffered_ = true;
    int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0 && (flags & O_DIRECT)) fcntl(fd_, F_SETFL, flags & ~O_DIRECT);
    posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
    rc = WriteAll(fd_, records, size, at, true) ? 0 : kWriteFailed;
  }
  if (rc != 0) return rc;
  size_t from = static_cast<size_t>(at);
  if (fresh_.size() < from + size) fresh_.resize(from + size);
  std::memcpy(fresh_.data() + from, records, size);
  return 0;
}

// The bytes as they are, through an aligned buffer a chunk at a time, on the open's own
// descriptor set to O_DIRECT at the first write (no second open of the file, which on SMB is
// one more handle for the other hosts' leases to meet), and synced: GlusterFS's write-behind
// takes an O_DIRECT write that its brick then refuses (EINVAL, where the brick's disk wants
// aligned writes), and only the sync says so.
int RecordFile::WriteDirect(const void* records, size_t size, off_t at) {
  int flags = fcntl(fd_, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return kWriteFailed;  // opened to read
  if (!(flags & O_DIRECT) && fcntl(fd_, F_SETFL, flags | O_DIRECT) != 0) return kDirectRefused;
  size_t room = std::min(size, kDirectChunk);
  void* raw = nullptr;
  if (posix_memalign(&raw, kDirectAlign, (room + kDirectAlign - 1) / kDirectAlign * kDirectAlign) !=
      0)
    return 8;
  std::unique_ptr<void, decltype(&free)> buffer(raw, free);
  const char* from = static_cast<const char*>(records);
  for (size_t done = 0; done < size;) {
    size_t chunk = std::min(size - done, room);
    std::memcpy(raw, from + done, chunk);
    if (!WriteAll(fd_, raw, chunk, at + static_cast<off_t>(done), true))
      return errno == EINVAL ? kDirectRefused : kWriteFailed;
    done += chunk;
  }
  if (fdatasync(fd_) != 0) return errno == EINVAL ? kDirectRefused : kWriteFailed;
  return 0;
}

int64_t RecordFile::Records() const {
  if (shared_) return fd_ < 0 ? 0 : static_cast<int64_t>(fresh_.size()) / record_size_;
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
  return st.st_size / record_size_;
}

int64_t RecordFile::Position() const {
  return pos_;
}

int RecordFile::Truncate(int64_t records) {
  if (fd_ < 0) return kNotOpen;
  off_t size = static_cast<off_t>(records) * record_size_;
  if (ftruncate(fd_, size) != 0) return LastError();
  if (shared_) {
    fresh_.resize(static_cast<size_t>(size));
    written_ = true;
  }
  return 0;
}

int RecordFile::Sync() {
  if (fd_ < 0) return kNotOpen;
  return fsync(fd_) == 0 ? 0 : kWriteFailed;
}

int RecordFile::Close() {
  fresh_.clear();
  if (fd_ < 0) return 0;
  // GlusterFS's write-behind (with flush-behind, its default) may answer the close before the
  // writes reach the server; a sync waits for them.
  bool synced = !written_ || fdatasync(fd_) == 0;
  // Pages written through the cache are not left there for a later write to send again.
  if (buffered_) posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
  written_ = buffered_ = false;
  int rc = close(fd_) == 0 ? (synced ? 0 : kWriteFailed) : LastError();
  fd_ = -1;
  return rc;
}

// TextFile

// The file is read a block at a time as its lines are taken, so that a large screen costs one
// block of memory, not its size.
constexpr size_t kTextBlock = 65536;

// Only a regular file is read: a FIFO or a device in a screen's place (the data directory is
// shared with others) would hold the door in its open or its reads, or feed it without end. The
// open cannot wait for a FIFO's writer; what was opened is then looked at.
int TextFile::Open(const std::string& path) {
  Close();
  std::string real = ResolveCase(path);
  fd_ = open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return PathError(real);
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd_);
    fd_ = -1;
    return DosErrorFromErrno(EACCES);
  }
  // A small file gets room for itself and one byte more, so that the read which sees its end
  // needs no more.
  bool sized = st.st_size > 0;
  data_.resize(sized ? std::min(static_cast<size_t>(st.st_size) + 1, kTextBlock) : kTextBlock);
  open_ = true;
  Fill();
  return error_;
}

namespace {

// What a file that is not a regular one is, for a message.
const char* FileKindName(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

// The path is looked at before it is opened, so that no device is opened at all; the open
// cannot wait (O_NONBLOCK: a FIFO without a writer, a serial line without carrier) nor take a
// terminal as the controlling one, and its own look at what it opened closes the gap to a
// path swapped in between.
TextFile::Small TextFile::OpenSmall(const std::string& path, size_t max_bytes, std::string* why) {
  Close();
  std::string real = ResolveCase(path);
  struct stat st;
  if (stat(real.c_str(), &st) != 0) {
    *why = std::strerror(errno);
    return Small::Failed;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = FileKindName(st.st_mode);
    return Small::NotRegular;
  }
  int fd = open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return Small::Failed;
  }
  Small result = Small::Opened;
  if (fstat(fd, &st) != 0) {
    *why = std::strerror(errno);
    result = Small::Failed;
  } else if (!S_ISREG(st.st_mode)) {
    *why = FileKindName(st.st_mode);
    result = Small::NotRegular;
  }
  // One byte more than allowed tells a file that is too large, or has grown since.
  data_.resize(max_bytes + 1);
  while (result == Small::Opened && end_ < data_.size()) {
    ssize_t n = read(fd, data_.data() + end_, data_.size() - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::strerror(errno);
      result = Small::Failed;
    }
    if (n <= 0) break;
    end_ += static_cast<size_t>(n);
  }
  close(fd);
  if (result == Small::Opened && end_ > max_bytes) result = Small::TooLarge;
  if (result != Small::Opened) {
    Close();
    return result;
  }
  open_ = true;  // all of it is held: no descriptor stays open
  return result;
}

// More of the file after what is held; the bytes before pos_ go. False at the file's end.
bool TextFile::Fill() {
  if (fd_ < 0) return false;
  if (pos_ > 0) {
    std::memmove(data_.data(), data_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    searched_ = searched_ > pos_ ? searched_ - pos_ : 0;
    pos_ = 0;
  }
  if (end_ == data_.size()) data_.resize(end_ + std::max(end_, kTextBlock));  // a long line
  for (;;) {
    ssize_t n = read(fd_, data_.data() + end_, data_.size() - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      end_ += static_cast<size_t>(n);
      return true;
    }
    if (n < 0) error_ = LastError();
    close(fd_);
    fd_ = -1;
    return false;
  }
}

bool TextFile::Eof() {
  while (open_ && pos_ >= end_)
    if (!Fill()) return true;
  return !open_ || data_[pos_] == 0x1A;
}

std::string TextFile::ReadLine() {
  std::string line;
  ReadLine(&line);
  return line;
}

void TextFile::ReadLine(std::string* line) {
  std::string_view view = ReadLineView();
  line->assign(view.data(), view.size());
}

namespace {

// Where the first CR, LF or Ctrl-Z is among `size` bytes, `size` when there is none: one pass
// over the line, sixteen bytes at a time.
size_t LineEnd(const uint8_t* bytes, size_t size) {
  size_t n = 0;
  for (; n + 16 <= size; n += 16) {
    Bytes16 b = LoadBytes16(bytes + n);
    size_t first = FirstLane((b == '\n') | (b == '\r') | (b == 0x1A));
    if (first < 16) return n + first;
  }
  while (n < size && bytes[n] != '\n' && bytes[n] != '\r' && bytes[n] != 0x1A) ++n;
  return n;
}

}  // namespace

// The line ends at the first CR, LF or Ctrl-Z. A CR at the end of what is held waits for the
// next block, which may begin with its LF.
std::string_view TextFile::ReadLineView() {
  if (!open_) {
    if (!error_) error_ = kNotOpen;
    return {};
  }
  for (;;) {
    const uint8_t* data = data_.data();
    size_t from = std::max(pos_, searched_);
    size_t end = from + LineEnd(data + from, end_ - from);
    bool complete = end < end_ && !(data[end] == '\r' && end + 1 == end_);
    // Of a line that goes on past what is shown of it only its start is kept: a file of one
    // endless line (another user's, in the shared directory) must not fill the memory.
    if (end == end_ && end - pos_ > kMaxLine) end = end_ = pos_ + kMaxLine;
    searched_ = end;
    if (!complete && fd_ >= 0) {
      Fill();  // more bytes, or the file's end; either way the positions may have moved
      continue;
    }
    std::string_view line(reinterpret_cast<const char*>(data + pos_),
                          std::min(end - pos_, kMaxLine));
    pos_ = end;
    if (pos_ == end_ || data[pos_] == 0x1A) return line;  // Ctrl-Z ends every later read
    if (data[pos_++] == '\r' && pos_ < end_ && data[pos_] == '\n') ++pos_;
    return line;
  }
}

namespace {

// Where the CR LF lines from `from` end, each no longer than `longest`: at the first line that
// is not such a line. The CRs, LFs and Ctrl-Zs of sixteen bytes at a time are found in one
// comparison and taken in order; the last few bytes of what is held are left to reading line
// by line.
size_t CrLfLinesEnd(const uint8_t* data, size_t from, size_t size, size_t longest) {
  size_t line = from;
  for (size_t n = from; n + 16 <= size; n += 16) {
    Bytes16 b = LoadBytes16(data + n);
    for (uint32_t ends = LaneBits((b == '\n') | (b == '\r') | (b == 0x1A)); ends != 0;
         ends &= ends - 1) {
      size_t at = n + static_cast<size_t>(std::countr_zero(ends));
      if (at < line) continue;  // the LF of a CR LF already taken
      if (at - line > longest || data[at] != '\r' || at + 1 >= size || data[at + 1] != '\n')
        return line;
      line = at + 2;
    }
    if (n + 16 > line + longest) return line;  // the line runs on past its limit
  }
  return line;
}

}  // namespace

std::string_view TextFile::TakeCrLfLines(size_t longest) {
  size_t start = pos_;
  pos_ = CrLfLinesEnd(data_.data(), pos_, end_, longest);
  return {reinterpret_cast<const char*>(data_.data() + start), pos_ - start};
}

int TextFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  data_.clear();
  pos_ = end_ = searched_ = 0;
  open_ = false;
  error_ = 0;
  return 0;
}

int AppendToFile(const std::string& path, const std::string& text, bool* created,
                 std::string* why) {
  std::string real = ResolveCase(path);
  // Another node may create it at the same time: then this appends to theirs.
  bool is_new = false;
  int fd = OpenCreating(real, O_WRONLY | O_APPEND | O_CREAT, &is_new);
  if (created) *created = is_new;
  if (fd < 0) {
    int err = errno;
    if (why) *why = Reason(err, real);
    errno = err;
    return PathError(real);
  }
  int rc = WriteAll(fd, text.data(), text.size(), 0, false) ? 0 : kWriteFailed;
  if (rc != 0 && why) *why = std::strerror(errno);
  if (close(fd) != 0 && rc == 0) {
    rc = kWriteFailed;
    if (why) *why = std::strerror(errno);
  }
  // A file this call made and could not fill (a full disk) would be taken for one begun.
  if (rc != 0 && is_new) unlink(real.c_str());
  return rc;
}

std::string AccessFix(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "";
  std::string file = ShellWord(FullPath(path));
  std::string fix;
  struct stat dir;
  if (st.st_uid == geteuid()) {
    fix = "chmod u+w " + file;
  } else if (stat(DirectoryOf(path).c_str(), &dir) == 0 && (dir.st_mode & S_ISGID)) {
    fix = "chgrp " + GroupName(dir.st_gid) + " " + file + " && chmod g+w " + file;
  } else {
    fix = "chown " + UserName(geteuid()) + " " + file;
  }
  return "owner " + UserName(st.st_uid) + ", mode " + Octal(st.st_mode) + "; fix as root: " + fix;
}

std::string DirectoryAccessFix(const std::string& dir) {
  std::string me = UserName(geteuid()), name = ShellWord(FullPath(dir));
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return "make it (as root: mkdir -p " + name + ")";
  if ((st.st_mode & S_IWGRP) && st.st_uid != geteuid()) {
    std::string group = GroupName(st.st_gid);
    return "add " + me + " to its group " + group + " (as root: adduser " + me + " " + group +
           "; then start the BBS again, so that it runs in the group)";
  }
  return "let " + me + " enter and write it (as root: chown " + me + " " + name + ")";
}

std::string CannotWrite(const std::string& path) {
  std::string real = ResolveCase(path);
  if (faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT) return "";
  std::string reason = Reason(errno, real);
  return "Cannot write " + FullPath(real) + ": " + reason;
}

int ReplaceFile(const std::string& path, const std::string& temporary, std::string_view bytes,
                std::string* why) {
  std::string real = ResolveCase(path), aside = ResolveCase(temporary);
  // One left by a node killed meanwhile, perhaps another user's: made anew, so that it is
  // this run's own and shared with the directory's group as a new file is.
  if (unlink(aside.c_str()) != 0 && errno != ENOENT) {
    int err = errno;
    *why = "Cannot remove " + FullPath(aside) + ": " + Reason(err, aside);
    return DosErrorFromErrno(err);
  }
  int fd = OpenCreating(aside, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0) {
    int err = errno;
    *why = "Cannot create " + FullPath(aside) + ": " + Reason(err, aside);
    errno = err;
    return PathError(aside);
  }
  // Each step checked: a full disk may show only at the sync or the close (a network
  // filesystem sends the writes then), and the old file stays until all of them have passed.
  const char* step = "write";
  bool written = WriteAll(fd, bytes.data(), bytes.size(), 0, false);
  if (written && fsync(fd) != 0) step = "sync", written = false;
  int err = written ? 0 : errno;
  if (close(fd) != 0 && written) step = "close", written = false, err = errno;
  if (written && rename(aside.c_str(), real.c_str()) != 0) {
    err = errno;
    *why = "Cannot rename " + FullPath(aside) + " to " + FullPath(real) + ": " + std::strerror(err);
    unlink(aside.c_str());
    return DosErrorFromErrno(err);
  }
  if (written) return 0;
  *why = std::string("Cannot ") + step + " " + FullPath(aside) + ": " + std::strerror(err);
  unlink(aside.c_str());
  return kWriteFailed;
}

int RewriteInPlace(const std::string& path, std::string_view bytes, std::string* why) {
  RecordFile file;
  if (file.Open(path, 1) != 0) {
    int rc = file.Create(path, 1);
    if (rc != 0) {
      *why = "Cannot create " + FullPath(path) + ": " + std::strerror(errno);
      return rc;
    }
  }
  int64_t size = static_cast<int64_t>(bytes.size()), old = file.Records();
  const char* step = "write";
  int rc = 0, err = 0;
  if (size > old) {
    rc = file.Seek(old);
    if (rc == 0) rc = file.WriteRecords(bytes.data() + old, size - old);
    if (rc == 0 && file.Sync() != 0) step = "sync", rc = kWriteFailed;
    err = errno;
    if (rc != 0) file.Truncate(old);
  }
  if (rc == 0) {
    rc = file.Seek(0);
    if (rc == 0 && size > 0) rc = file.WriteRecords(bytes.data(), std::min(size, old));
    if (rc == 0) rc = file.Truncate(size);
    if (rc == 0 && file.Sync() != 0) step = "sync", rc = kWriteFailed;
    err = errno;
  }
  if (file.Close() != 0 && rc == 0) step = "close", rc = kWriteFailed, err = errno;
  if (rc == 0) return 0;
  *why = std::string("Cannot ") + step + " " + FullPath(path) + ": " + std::strerror(err);
  return kWriteFailed;
}

std::string PathProblem(const std::string& path, PathUse use) {
  std::string real = path;
  while (real.size() > 1 && real.back() == '/') real.pop_back();
  real = ResolveCase(real.empty() ? "." : real);
  struct stat st;
  if (stat(real.c_str(), &st) != 0) return std::strerror(errno);
  bool is_dir = S_ISDIR(st.st_mode);
  if (use == PathUse::ReadFile) {
    if (is_dir) return std::strerror(EISDIR);
    // A FIFO or a device must not hold the check up.
    int fd = open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    close(fd);
    return "";
  }
  if (!is_dir) return std::strerror(ENOTDIR);
  int mode = use == PathUse::WriteDir ? W_OK | X_OK : X_OK;
  if (access(real.c_str(), mode) != 0) return std::strerror(errno);
  return "";
}

std::string FullPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string here;
  if (GetCurrentDir(&here) != 0) return path;
  return here + (here.back() == '/' ? "" : "/") + path;
}

namespace {

int injected_lock_error = 0;

}  // namespace

void FailFileLocks(int err) {
  injected_lock_error = err;
}

int FileLock::TryLock(const std::string& path) {
  if (held_) return 0;
  std::string real = ResolveCase(path);
  if (fd_ < 0) {
    fd_ = OpenCreating(real, O_RDWR | O_CREAT);
    on_smb_ = InSmbDirectory(real);
  }
  if (fd_ < 0) {
    int err = errno;
    failure_ = "Cannot open " + real + ": " + Reason(err, real);
    return err;
  }
  // The kernel's SMB client gives this host's opens of one file one handle on the server, and
  // it never finds two open file description locks through one handle in conflict. Measured
  // with two hosts, a node took the lock while a node of the other host held it in 5 to 8 of
  // 1,100 turns with those locks; with the process's own record locks, which the client checks
  // against this host's other processes, in none of 2,190.
  int command = on_smb_ ? F_SETLK : F_OFD_SETLK;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  int rc;
  do {
    if (injected_lock_error != 0) {
      errno = injected_lock_error;
      rc = -1;
    } else {
      rc = fcntl(fd_, command, &lock);
    }
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    held_ = true;
    return 0;
  }
  int err = errno;
  if (err == EAGAIN || err == EACCES) return kLockBusy;  // another process holds it
  failure_ = "Cannot lock " + real + ": " + std::strerror(err);
  return err;
}

namespace {

// The process that holds a conflicting lock as fcntl reports it: -1 for a lock of an open file
// description (Linux names no owner for those), 0 when there is none.
pid_t LockOwnerByFcntl(int fd, int command) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, command, &lock) != 0 || lock.l_type == F_UNLCK) return 0;
  return lock.l_pid;
}

// How /proc/locks and fdinfo name a file: major:minor:inode.
std::string LockedFileId(const struct stat& st) {
  char text[64];
  snprintf(text, sizeof text, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
           static_cast<unsigned long long>(st.st_ino));
  return text;
}

// The pid of a "N: OFDLCK ADVISORY  WRITE pid id start end" line about `id`, 0 if none.
pid_t PidInLockLine(const std::string& line, const std::string& id) {
  if (line.find(" " + id + " ") == std::string::npos || line.find("->") != std::string::npos)
    return 0;
  size_t at = line.find("WRITE");
  if (at == std::string::npos) return 0;
  return static_cast<pid_t>(std::atol(line.c_str() + at + 5));
}

pid_t LockOwnerInProcLocks(const std::string& id) {
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);)
    if (pid_t pid = PidInLockLine(line, id); pid > 0) return pid;
  return 0;
}

// The process with a descriptor of the file that carries the write lock, as its fdinfo tells
// (the kernel names the owner of an open file description's lock nowhere else). Only the
// processes this user may look into are seen.
pid_t LockOwnerInFdinfo(const struct stat& file, const std::string& id) {
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  pid_t found = 0;
  while (dirent* e = readdir(proc)) {
    pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
    if (pid <= 0 || pid == getpid()) continue;
    std::string fds = std::string("/proc/") + e->d_name + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (!dir) continue;
    while (dirent* f = readdir(dir)) {
      struct stat st;
      if (f->d_name[0] == '.' || stat((fds + "/" + f->d_name).c_str(), &st) != 0 ||
          st.st_dev != file.st_dev || st.st_ino != file.st_ino)
        continue;
      std::ifstream info(std::string("/proc/") + e->d_name + "/fdinfo/" + f->d_name);
      for (std::string line; std::getline(info, line) && found == 0;)
        if (line.compare(0, 5, "lock:") == 0 && PidInLockLine(line, id) != 0) found = pid;
    }
    closedir(dir);
    if (found) break;
  }
  closedir(proc);
  return found;
}

}  // namespace

std::string FileLock::Holder() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return "";
  // The kernel's SMB client tests a lock by taking it on the server and giving it back, on a
  // handle that it shares among this host's processes that have the file open: measured, such
  // tests left the server holding a lock that no node held, and the nodes waited for it until
  // they gave up. There only this host's own lock table is asked.
  pid_t pid = 0;
  if (!on_smb_) {
    pid = LockOwnerByFcntl(fd_, F_OFD_GETLK);
    if (pid <= 0) pid = LockOwnerByFcntl(fd_, F_GETLK);
  }
  std::string id = LockedFileId(st);
  if (pid <= 0) pid = LockOwnerInProcLocks(id);
  if (pid <= 0) pid = LockOwnerInFdinfo(st, id);
  if (pid <= 0) return "";
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return "process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}
