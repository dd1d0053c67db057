#pragma once
// Files with DOS meaning. Names are looked up in their directory without regard to case
// (first match) and created as written. Failures are DOS error numbers (0 = success):
// ENOENT 2, ENOTDIR 3, EMFILE 4, EACCES/EPERM 5, EBADF 6, EXDEV 17, EROFS 150, a failed or
// short write 101, a short record read 100.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

int DosErrorFromErrno(int err);

// The existing entry that `path` names, matched without regard to case in its directory; the
// path unchanged when nothing matches (so that creating it writes the name as given).
std::string ResolveCase(const std::string& path);

// Directory search: does any entry match (case-insensitive; '*' and '?' wildcards in the
// last component)? `size` receives the first match's size when not null.
bool FindFirst(const std::string& pattern, int64_t* size = nullptr);

int DeleteFile(const std::string& path);
int RenameFile(const std::string& from, const std::string& to);
int SetReadOnly(const std::string& path);  // DOS read-only attribute: no write permission
int SetArchive(const std::string& path);   // DOS archive attribute: owner may write again
int GetCurrentDir(std::string* dir);
int ChangeDir(const std::string& dir);

// Whether the file open as `fd` lives on a filesystem other hosts may share (a network or
// FUSE filesystem: anything but the local ones known), where this host's caches of its data,
// size and names may miss what another host wrote meanwhile.
bool OnSharedFilesystem(int fd);
// The same for the filesystem that holds `path` (a file or a directory).
bool OnSharedFilesystem(const std::string& path);
// Tests: every filesystem counts as shared, so that local runs take the shared paths.
void TreatAllFilesystemsAsShared(bool all);

// Files are created with mode 0666 less the umask; in a directory shared through its group
// (setgid), a new file is made 0664, so that every member of the group may write it.

// A file of fixed-size records (or bytes, with record size 1), shared by every node. On a
// shared filesystem an open reads the whole file past this host's caches (O_DIRECT) and the
// open's reads and size come from that copy, so that what the lock holder sees is what the
// other hosts wrote; writes go past the caches too (O_DIRECT), so that no page this host cached
// earlier goes to the server with them; and the close syncs a file written to, so that the
// writes are on the server before the lock is released.
class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  int Open(const std::string& path, int record_size);      // read and write, must exist
  int OpenRead(const std::string& path, int record_size);  // read only
  int Create(const std::string& path, int record_size);    // create or empty
  int Seek(int64_t record);
  // Reads one record; 100 at end of file or on a short record.
  int Read(void* record);
  int Write(const void* record);
  // Block forms for whole-file passes: up to `max` records from the current position (`got`
  // receives how many; fewer only at the end, where a part record is left unread), and
  // `count` records written at the current position.
  int ReadRecords(void* records, int64_t max, int64_t* got);
  int WriteRecords(const void* records, int64_t count);
  int64_t Records() const;        // whole records in the file
  int64_t Position() const;       // current record
  int Truncate(int64_t records);  // the file cut (or grown) to `records`
  int Sync();
  int Close();
  bool IsOpen() const { return fd_ >= 0; }
  bool Shared() const { return shared_; }

 private:
  int OpenAs(const std::string& path, int flags, int record_size);
  int ReadFresh(const std::string& real);
  int WriteShared(const void* records, size_t size, off_t at);
  int WriteDirect(const void* records, size_t size, off_t at);

  int fd_ = -1;
  int record_size_ = 1;
  int64_t pos_ = 0;
  bool shared_ = false;
  bool written_ = false;        // since the open, on a shared filesystem
  std::vector<uint8_t> fresh_;  // the whole file as the open read it, on a shared filesystem
  bool buffered_ = false;       // written through the cache: the filesystem refused O_DIRECT
  bool direct_ = false;         // opened past the cache (SMB), read and written as it is
};

// A text file read line by line with the drop-file rules: a line ends at CR (an LF right
// after it skipped) or at an LF alone; Ctrl-Z ends the file; a line longer than 255 is cut
// and the rest skipped. Reading past the end gives empty lines.
class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile() { Close(); }
  int Open(const std::string& path);
  // An open for a small file that another program leaves (a drop file), which may be anything:
  // it never blocks (a FIFO, a device) and never holds more than `max_bytes`. Only a regular
  // file of at most that size is read, whole, here. `why` receives the system's reason
  // (Failed) or what the path is instead ("a FIFO", "a directory", "a character device").
  enum class Small { Opened, Failed, NotRegular, TooLarge };
  Small OpenSmall(const std::string& path, size_t max_bytes, std::string* why);
  bool Eof();
  std::string ReadLine();
  void ReadLine(std::string* line);  // the same into a buffer that keeps its room
  std::string_view ReadLineView();   // the same in place, valid until the next read
  // Whole lines among the bytes already read, as they stand in the file, each ended by CR LF
  // with at most `longest` bytes before it: the bytes that reading them line by line and
  // ending each with CR LF gives. Empty when the next line is not such a line, is not all read
  // yet or lies in the last 16 bytes held. Valid until the next read.
  std::string_view TakeCrLfLines(size_t longest);
  int Close();
  int Error() const { return error_; }  // first read error, 0 if none

 private:
  bool Fill();

  std::vector<uint8_t> data_;  // data_[pos_, end_) is read and not yet taken
  size_t pos_ = 0, end_ = 0;
  // How far the held bytes have been searched for a line end, so that a line longer than a
  // block is not searched from its start again after each read.
  size_t searched_ = 0;
  int fd_ = -1;  // open until the file's end has been read
  bool open_ = false;
  int error_ = 0;
};

// Appends text to a file, creating it when missing. `created` tells whether it was new;
// `why` receives the system's reason of a failure.
int AppendToFile(const std::string& path, const std::string& text, bool* created,
                 std::string* why = nullptr);

// For a file this user may not write: its owner and mode, and the commands that let this user
// write it ("owner root, mode 0644; fix as root: chgrp games F && chmod g+w F" in a directory
// shared through its group); empty when the file is missing. Every failure to open or create a
// file for writing for lack of access names these in its reason.
std::string AccessFix(const std::string& path);
// For a directory this user cannot enter and write: what lets it ("add bbs to the group games
// (as root: adduser bbs games; then start the BBS again)", "make it (mkdir -p D)", ...).
std::string DirectoryAccessFix(const std::string& dir);
// Empty when this user may write `path` or it does not exist; otherwise the file, the system's
// reason and AccessFix.
std::string CannotWrite(const std::string& path);

// `bytes` as file `path`, written to `temporary` (made anew), synced, closed and renamed over
// `path`: every step checked, and on any failure the temporary removed and `path` left as it
// was; `why` then names the step, the file and the system's reason.
int ReplaceFile(const std::string& path, const std::string& temporary, std::string_view bytes,
                std::string* why);
// `bytes` as file `path` (made when missing), written into it where it lies, for a directory
// that other hosts share (where no file of the game changes its name): what goes past the old
// end is written and synced first, and a disk without room for it leaves the file cut back to
// the old content; then the rest is written over the old bytes, the file cut to its new size
// and synced, each step checked. `why` names a failed step, the file and the reason.
int RewriteInPlace(const std::string& path, std::string_view bytes, std::string* why);

// The system's reason why `path` cannot serve as asked, empty when it can: a file to read, a
// directory to enter, or a directory to enter and write in.
enum class PathUse { ReadFile, EnterDir, WriteDir };
std::string PathProblem(const std::string& path, PathUse use);
// `path` from the root: a relative one is taken from the current directory.
std::string FullPath(const std::string& path);

// An exclusive advisory lock (fcntl, open file description; on SMB the process's own record
// lock) on a lock file, held from a successful TryLock until the object goes. TryLock never blocks:
// 0 when the lock is held, kLockBusy while another process holds it, otherwise the errno of the
// failed open or lock (Failure says which, with the file and the system's text).
constexpr int kLockBusy = -1;

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  int TryLock(const std::string& path);
  bool Held() const { return held_; }
  // After kLockBusy: the process that holds the lock, as "process 1234 (kabloom)", where the
  // system tells it (on this host); empty where it does not.
  std::string Holder() const;
  const std::string& Failure() const { return failure_; }

 private:
  int fd_ = -1;
  bool on_smb_ = false;
  bool held_ = false;
  std::string failure_;
};

// For tests: every later lock call fails with `err` as the system's answer (0: they work).
void FailFileLocks(int err);
