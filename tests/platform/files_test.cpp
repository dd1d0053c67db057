#include "platform/files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "support/process_name.h"
#include "temp_dir.h"

namespace {

std::vector<std::string> Lines(const std::string& path, int reads) {
  TextFile file;
  EXPECT_EQ(file.Open(path), 0);
  std::vector<std::string> lines;
  for (int i = 0; i < reads; ++i) lines.push_back(file.ReadLine());
  return lines;
}

struct TextCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;  // read one more time than listed lines to see the end
};

TEST(TextFile, LineEndRules) {
  const std::string long_line(300, 'x');
  std::string big;  // several times the size of one read
  std::vector<std::string> big_lines;
  for (int i = 0; i < 20000; ++i) {
    big_lines.push_back(std::to_string(i * 7919));
    big += big_lines.back() + "\r\n";
  }
  const TextCase cases[] = {
      {"crlf", "one\r\ntwo\r\n", {"one", "two"}},
      {"cr", "one\rtwo\r", {"one", "two"}},
      {"lf", "one\ntwo\n", {"one", "two"}},
      {"mixed", "a\r\rb\n\nc\r\n", {"a", "", "b", "", "c"}},
      {"no final end", "one\r\ntwo", {"one", "two"}},
      {"ctrl-z", "one\r\ntw\x1ao\r\nthree\r\n", {"one", "tw"}},
      {"long", long_line + "\r\nnext\r\n", {long_line.substr(0, 255), "next"}},
      {"empty", "", {}},
      {"big", big, big_lines},
      // The file is read 64 KiB at a time: line ends and Ctrl-Z at and past that boundary.
      {"cr lf across reads", std::string(65535, 'a') + "\r\nnext", {std::string(255, 'a'), "next"}},
      {"cr alone at a read's end",
       std::string(65535, 'b') + "\rc\r\n",
       {std::string(255, 'b'), "c"}},
      {"lines longer than a read",
       std::string(70000, 'd') + "\r\n" + std::string(140000, 'e') + "\nf\x1a rest\r\n",
       {std::string(255, 'd'), std::string(255, 'e'), "f"}},
  };
  TempDir dir;
  for (const TextCase& c : cases) {
    dir.Write("f", c.bytes);
    std::vector<std::string> lines = Lines(dir / "f", static_cast<int>(c.lines.size()) + 2);
    std::vector<std::string> expected = c.lines;
    expected.push_back("");
    expected.push_back("");  // past the end: empty lines
    EXPECT_EQ(lines, expected) << c.name;
  }
}

// A file of one line without end (here 256 MiB of NULs, sparse) is read in a child whose address
// space leaves no room for it: only the line's start may be held.
TEST(TextFile, AnEndlessLineIsNotHeldWhole) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator maps its own memory";
#endif
  TempDir dir;
  dir.Write("f", "");
  ASSERT_EQ(truncate((dir / "f").c_str(), off_t{1} << 28), 0);
  std::ofstream(dir / "f", std::ios::app) << "\r\nnext\r\n";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::ifstream status("/proc/self/status");
    long size_kb = 0;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmSize:", 0) == 0) size_kb = std::atol(line.c_str() + 7);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(size_kb + 128 * 1024) * 1024;
    setrlimit(RLIMIT_AS, &limit);
    try {
      std::vector<std::string> lines = Lines(dir / "f", 2);
      _exit(lines == std::vector<std::string>{std::string(255, '\0'), "next"} ? 0 : 1);
    } catch (...) {
      _exit(2);
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// OpenSmall reads what Open reads, but only from a regular file within its size, and never
// waits: a FIFO without a writer and a device are refused before they are opened.
TEST(TextFile, OpenSmallTakesOnlyASmallRegularFile) {
  TempDir dir;
  dir.Write("lines", "one\r\ntwo\nthree");
  dir.Write("FULL", std::string(1023, 'x') + "\n");
  dir.Write("over", std::string(1025, 'x'));
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir / "dir").c_str(), 0700), 0);
  ASSERT_EQ(symlink("/dev/null", (dir / "null").c_str()), 0);
  ASSERT_EQ(symlink((dir / "loop").c_str(), (dir / "loop").c_str()), 0);
  struct {
    const char* name;
    TextFile::Small result;
    std::string why;
    std::vector<std::string> lines;
  } cases[] = {
      {"lines", TextFile::Small::Opened, "", {"one", "two", "three", ""}},
      {"full", TextFile::Small::Opened, "", {std::string(255, 'x'), ""}},  // in any case
      {"over", TextFile::Small::TooLarge, "", {}},
      {"fifo", TextFile::Small::NotRegular, "a FIFO", {}},
      {"dir", TextFile::Small::NotRegular, "a directory", {}},
      {"null", TextFile::Small::NotRegular, "a character device", {}},
      {"loop", TextFile::Small::Failed, "Too many levels of symbolic links", {}},
      {"missing", TextFile::Small::Failed, "No such file or directory", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextFile file;
    std::string why;
    EXPECT_EQ(file.OpenSmall(dir / c.name, 1024, &why), c.result);
    EXPECT_EQ(why, c.why);
    std::vector<std::string> lines;
    for (size_t i = 0; i < c.lines.size(); ++i) lines.push_back(file.ReadLine());
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(file.Error(), 0);
  }
}

// A screen file in a shared directory may be anything: what is no regular file is refused at
// once as access denied, a FIFO without a writer included, instead of held or read for ever.
TEST(TextFile, OpenRefusesWhatIsNoRegularFile) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir / "dir").c_str(), 0700), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir / "zero").c_str()), 0);
  for (const char* name : {"fifo", "dir", "zero"}) {
    TextFile file;
    EXPECT_EQ(file.Open(dir / name), 5) << name;
    EXPECT_TRUE(file.Eof()) << name;
  }
}

TEST(TextFile, EofAtEndAndAtCtrlZ) {
  TempDir dir;
  dir.Write("a", "x\r\ny");
  dir.Write("b", "x\r\n\x1a garbage\r\n");
  TextFile file;
  ASSERT_EQ(file.Open(dir / "a"), 0);
  EXPECT_FALSE(file.Eof());
  file.ReadLine();
  EXPECT_FALSE(file.Eof());
  EXPECT_EQ(file.ReadLine(), "y");
  EXPECT_TRUE(file.Eof());
  ASSERT_EQ(file.Open(dir / "b"), 0);
  EXPECT_EQ(file.ReadLine(), "x");
  EXPECT_TRUE(file.Eof());
  EXPECT_EQ(file.Open(dir / "missing"), 2);
}

TEST(ResolveCase, MatchesEachComponentWithoutCase) {
  TempDir dir;
  mkdir((dir / "Node1").c_str(), 0777);
  dir.Write("Node1/door.sys", "x");
  dir.Write("KABLOOM.DAT", "x");
  EXPECT_EQ(ResolveCase(dir / "NODE1/DOOR.SYS"), dir / "Node1/door.sys");
  EXPECT_EQ(ResolveCase(dir / "node1/Door.Sys"), dir / "Node1/door.sys");
  EXPECT_EQ(ResolveCase(dir / "kabloom.dat"), dir / "KABLOOM.DAT");
  EXPECT_EQ(ResolveCase(dir / "NODE1/"), dir / "Node1/");
  // Missing names are kept as written, below a matched directory too.
  EXPECT_EQ(ResolveCase(dir / "node1/NEW.TXT"), dir / "Node1/NEW.TXT");
  EXPECT_EQ(ResolveCase(dir / "NoDir/x.y"), dir / "NoDir/x.y");
}

TEST(ResolveCase, PrefersTheExactName) {
  TempDir dir;
  dir.Write("door.sys", "lower");
  dir.Write("DOOR.SYS", "upper");
  dir.Write("Door.Sys", "mixed");
  EXPECT_EQ(ResolveCase(dir / "DOOR.SYS"), dir / "DOOR.SYS");
  EXPECT_EQ(ResolveCase(dir / "door.sys"), dir / "door.sys");
  EXPECT_EQ(ResolveCase(dir / "Door.Sys"), dir / "Door.Sys");
  // Below a directory matched without case, too.
  mkdir((dir / "Node1").c_str(), 0777);
  dir.Write("Node1/door.sys", "lower");
  dir.Write("Node1/DOOR.SYS", "upper");
  EXPECT_EQ(ResolveCase(dir / "NODE1/DOOR.SYS"), dir / "Node1/DOOR.SYS");
  EXPECT_EQ(ResolveCase(dir / "node1/door.sys"), dir / "Node1/door.sys");
  EXPECT_EQ(ResolveCase(dir / "NODE1/./Door.SYS"), dir / "Node1/./door.sys");
}

TEST(FindFirst, WildcardsCaseAndSize) {
  TempDir dir;
  dir.Write("KABLOOM.HSC", "0123456789");
  dir.Write("raxit.1", "");
  int64_t size = -1;
  EXPECT_TRUE(FindFirst(dir / "kabloom.hsc", &size));
  EXPECT_EQ(size, 10);
  EXPECT_TRUE(FindFirst(dir / "RAXIT.*"));
  EXPECT_TRUE(FindFirst(dir / "r?xit.1"));
  EXPECT_FALSE(FindFirst(dir / "RAXIT.2"));
  EXPECT_FALSE(FindFirst(dir / "*.BAK"));
  EXPECT_FALSE(FindFirst(dir / "nodir/*.*"));
  // Plain names: directories count, "." and ".." do not, a directory's case is matched too.
  mkdir((dir / "Sub").c_str(), 0777);
  dir.Write("Sub/Two.Txt", "ab");
  EXPECT_TRUE(FindFirst(dir / "sub"));
  EXPECT_TRUE(FindFirst(dir / "SUB/two.txt", &size));
  EXPECT_EQ(size, 2);
  EXPECT_FALSE(FindFirst(dir / "SUB/three.txt"));
  EXPECT_FALSE(FindFirst(dir / "Sub/."));
  EXPECT_FALSE(FindFirst(dir / ".."));
}

struct Rec {
  char name[6];
  uint16_t score;
};

// Each case as on a local filesystem and as on one that other hosts share (the file read whole
// past the caches at the open).
class RecordFileTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { TreatAllFilesystemsAsShared(GetParam()); }
  void TearDown() override { TreatAllFilesystemsAsShared(false); }
};
INSTANTIATE_TEST_SUITE_P(Filesystem, RecordFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Shared" : "Local"; });

TEST_P(RecordFileTest, RecordsPositionsAndDosErrors) {
  TempDir dir;
  RecordFile file;
  EXPECT_EQ(file.Open(dir / "PLAYERS.DAT", sizeof(Rec)), 2);
  EXPECT_EQ(file.Read(nullptr), 103);
  ASSERT_EQ(file.Create(dir / "PLAYERS.DAT", sizeof(Rec)), 0);
  for (uint16_t i = 0; i < 3; ++i) {
    Rec r{"abcde", i};
    ASSERT_EQ(file.Write(&r), 0);
  }
  EXPECT_EQ(file.Records(), 3);
  ASSERT_EQ(file.Seek(1), 0);
  Rec r{};
  ASSERT_EQ(file.Read(&r), 0);
  EXPECT_EQ(r.score, 1);
  EXPECT_EQ(file.Position(), 2);
  ASSERT_EQ(file.Seek(2), 0);
  Rec changed{"zzzzz", 7};
  ASSERT_EQ(file.Write(&changed), 0);
  EXPECT_EQ(file.Read(&r), 100);  // at the end
  EXPECT_EQ(file.Sync(), 0);
  EXPECT_EQ(file.Close(), 0);

  // A torn last record is a short read, not a whole one.
  dir.Write("torn", std::string(sizeof(Rec) + 3, 'x'));
  ASSERT_EQ(file.OpenRead(dir / "TORN", sizeof(Rec)), 0);
  EXPECT_EQ(file.Records(), 1);
  EXPECT_EQ(file.Read(&r), 0);
  EXPECT_EQ(file.Read(&r), 100);
  EXPECT_NE(file.Write(&r), 0);  // opened read-only

  ASSERT_EQ(file.Open(dir / "players.dat", sizeof(Rec)), 0);
  file.Seek(2);
  ASSERT_EQ(file.Read(&r), 0);
  EXPECT_EQ(r.score, 7);
}

TEST_P(RecordFileTest, BlockReadsAndWritesMoveThePosition) {
  TempDir dir;
  RecordFile file;
  int64_t got = -1;
  EXPECT_EQ(file.ReadRecords(nullptr, 1, &got), 103);
  EXPECT_EQ(got, 0);
  ASSERT_EQ(file.Create(dir / "BLOCK.DAT", sizeof(Rec)), 0);
  std::vector<Rec> recs;
  for (uint16_t i = 0; i < 5; ++i) recs.push_back(Rec{"abcde", i});
  ASSERT_EQ(file.WriteRecords(recs.data(), 5), 0);
  EXPECT_EQ(file.Position(), 5);
  ASSERT_EQ(file.Seek(1), 0);
  Rec changed[2] = {{"yyyyy", 70}, {"zzzzz", 80}};
  ASSERT_EQ(file.WriteRecords(changed, 2), 0);
  ASSERT_EQ(file.Close(), 0);
  dir.Write("BLOCK.DAT", dir.Read("BLOCK.DAT") + "xy");  // a torn record at the end

  ASSERT_EQ(file.OpenRead(dir / "block.dat", sizeof(Rec)), 0);
  std::vector<Rec> back(8);
  ASSERT_EQ(file.ReadRecords(back.data(), 2, &got), 0);
  EXPECT_EQ(got, 2);
  ASSERT_EQ(file.ReadRecords(back.data() + 2, 6, &got), 0);
  EXPECT_EQ(got, 3);  // only whole records, the torn one left unread
  EXPECT_EQ(file.Position(), 5);
  std::vector<uint16_t> scores;
  for (int i = 0; i < 5; ++i) scores.push_back(back[i].score);
  EXPECT_EQ(scores, (std::vector<uint16_t>{0, 70, 80, 3, 4}));
  ASSERT_EQ(file.ReadRecords(back.data(), 1, &got), 0);
  EXPECT_EQ(got, 0);
  EXPECT_NE(file.WriteRecords(changed, 1), 0);  // opened read-only
}

TEST_P(RecordFileTest, AFileOfSeveralMegabytesReadsBackWholeAndGrowsByItsWrites) {
  TempDir dir;
  std::string bytes;
  for (int n = 0; n < 2600000; ++n) bytes += static_cast<char>(n * 31 % 251);
  dir.Write("BIG.DAT", bytes);
  RecordFile file;
  ASSERT_EQ(file.Open(dir / "BIG.DAT", 100), 0);
  EXPECT_EQ(file.Records(), 26000);
  std::string back(bytes.size(), '\0');
  int64_t got = 0;
  ASSERT_EQ(file.ReadRecords(back.data(), 26000, &got), 0);
  EXPECT_EQ(got, 26000);
  EXPECT_TRUE(back == bytes);
  std::string more(100, 'm');
  ASSERT_EQ(file.WriteRecords(more.data(), 1), 0);
  EXPECT_EQ(file.Records(), 26001);
  ASSERT_EQ(file.Seek(26000), 0);
  ASSERT_EQ(file.Read(back.data()), 0);
  EXPECT_EQ(back.substr(0, 100), more);
  ASSERT_EQ(file.Close(), 0);
  EXPECT_TRUE(dir.Read("BIG.DAT") == bytes + more);
}

// Another host's records, written after this one's open, stay as that host wrote them: a write
// carries only its own bytes, wherever it falls in a page (the middle, across two, the end, an
// append). On a filesystem that takes unaligned O_DIRECT writes (tmpfs) they go past the cache;
// where it refuses them (ext4) they go through it.
TEST_P(RecordFileTest, AWriteLeavesWhatOthersWroteSinceTheOpen) {
  constexpr int kSize = 66, kRecords = 140;  // three pages and a bit
  TempDir tmp;
  char shm_name[] = "/dev/shm/kabloom-test-XXXXXX";
  std::string shm = mkdtemp(shm_name) ? std::string(shm_name) + "/" : "";
  for (const std::string& dir : {tmp.Path(), shm}) {
    if (dir.empty()) continue;
    for (int at : {0, 7, 62, 124, kRecords - 1, kRecords}) {  // 62 and 124 cross a page's end
      SCOPED_TRACE(dir + " record " + std::to_string(at));
      std::string bytes;
      for (int n = 0; n < kRecords * kSize; ++n) bytes += static_cast<char>('A' + n / kSize % 26);
      std::string path = dir + "RECORDS.DAT";
      { std::ofstream(path, std::ios::binary) << bytes; }
      RecordFile file;
      ASSERT_EQ(file.Open(path, kSize), 0);
      // The other host changes the records around this one's.
      int other = open(path.c_str(), O_RDWR);
      ASSERT_GE(other, 0);
      std::string theirs(kSize, 'o');
      for (int n : {at - 1, at + 1}) {
        if (n < 0 || n >= kRecords) continue;
        ASSERT_EQ(pwrite(other, theirs.data(), kSize, off_t{n} * kSize), kSize);
        bytes.replace(static_cast<size_t>(n) * kSize, kSize, theirs);
      }
      close(other);
      std::string mine(kSize, 'm');
      ASSERT_EQ(file.Seek(at), 0);
      ASSERT_EQ(file.Write(mine.data()), 0);
      ASSERT_EQ(file.Close(), 0);
      if (at == kRecords)
        bytes += mine;
      else
        bytes.replace(static_cast<size_t>(at) * kSize, kSize, mine);
      std::ifstream in(path, std::ios::binary);
      EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == bytes);
    }
  }
  if (!shm.empty()) std::filesystem::remove_all(shm);
}

TEST(Files, DosErrorNumbers) {
  TempDir dir;
  dir.Write("plain", "x");
  RecordFile file;
  EXPECT_EQ(file.Open(dir / "missing", 1), 2);
  EXPECT_EQ(file.Open(dir / "nodir/x", 1), 3);
  EXPECT_EQ(file.Open(dir / "plain/x", 1), 3);
  EXPECT_EQ(DeleteFile(dir / "missing"), 2);
  EXPECT_EQ(ChangeDir(dir / "missing"), 3);
  EXPECT_EQ(DosErrorFromErrno(EACCES), 5);
  EXPECT_EQ(DosErrorFromErrno(EPERM), 5);
  EXPECT_EQ(DosErrorFromErrno(EMFILE), 4);
  EXPECT_EQ(DosErrorFromErrno(EBADF), 6);
  EXPECT_EQ(DosErrorFromErrno(EXDEV), 17);
  EXPECT_EQ(DosErrorFromErrno(EROFS), 150);
  if (geteuid() != 0) {
    ASSERT_EQ(SetReadOnly(dir / "PLAIN"), 0);
    EXPECT_EQ(file.Open(dir / "plain", 1), 5);
    ASSERT_EQ(SetArchive(dir / "plain"), 0);
    EXPECT_EQ(file.Open(dir / "plain", 1), 0);
  }
}

TEST(Files, RenameDeleteAppendAndDirectories) {
  TempDir dir;
  dir.Write("kabloom.dat", "old");
  dir.Write("KABLOOM.$$$", "new");
  ASSERT_EQ(RenameFile(dir / "kabloom.$$$", dir / "KABLOOM.DAT"), 0);
  EXPECT_EQ(dir.Read("kabloom.dat"), "new");  // replaced under its existing name
  EXPECT_FALSE(FindFirst(dir / "KABLOOM.$$$"));

  bool created = false;
  ASSERT_EQ(AppendToFile(dir / "KABL01.ERR", "a\r\n", &created), 0);
  EXPECT_TRUE(created);
  ASSERT_EQ(AppendToFile(dir / "kabl01.err", "b\r\n", &created), 0);
  EXPECT_FALSE(created);
  EXPECT_EQ(dir.Read("KABL01.ERR"), "a\r\nb\r\n");
  EXPECT_EQ(DeleteFile(dir / "Kabl01.Err"), 0);
  EXPECT_FALSE(FindFirst(dir / "KABL01.ERR"));

  std::string here;
  ASSERT_EQ(GetCurrentDir(&here), 0);
  mkdir((dir / "Sub").c_str(), 0777);
  ASSERT_EQ(ChangeDir(dir / "SUB"), 0);
  std::string now;
  GetCurrentDir(&now);
  EXPECT_EQ(now + "/", std::filesystem::canonical(dir / "Sub").string() + "/");
  ASSERT_EQ(ChangeDir(here), 0);
}

// The second process must wait until the first lets go of the lock.
TEST(FileLock, ExcludesAnotherProcess) {
  TempDir dir;
  const std::string lock = dir / "KABLOOM.LCK";
  const std::string log = dir / "order";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c;
    if (read(ready[0], &c, 1) != 1) _exit(2);
    {
      FileLock held;
      int rc;
      while ((rc = held.TryLock(lock)) == kLockBusy) usleep(1000);
      if (rc != 0) _exit(3);
      AppendToFile(log, "child\n", nullptr);
    }
    _exit(0);
  }
  {
    FileLock held;
    ASSERT_EQ(held.TryLock(lock), 0);
    ASSERT_EQ(write(ready[1], "go", 1), 1);
    usleep(200 * 1000);  // the child now finds the lock busy
    AppendToFile(log, "parent\n", nullptr);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.Read("order"), "parent\nchild\n");
  close(ready[0]);
  close(ready[1]);
}

// What stands in for the lock or fails it is reported with the file and the system's text,
// never taken as held.
TEST(FileLock, FailuresNameTheFileAndTheReason) {
  TempDir dir;
  mkdir((dir / "KABLOOM.LCK").c_str(), 0777);
  FileLock in_the_way;
  EXPECT_EQ(in_the_way.TryLock(dir / "KABLOOM.LCK"), EISDIR);
  EXPECT_FALSE(in_the_way.Held());
  EXPECT_EQ(in_the_way.Failure(), "Cannot open " + (dir / "KABLOOM.LCK") + ": Is a directory");

  for (int err : {ENOLCK, EINVAL, EIO, ESTALE}) {
    FailFileLocks(err);
    FileLock failing;
    EXPECT_EQ(failing.TryLock(dir / "OTHER.LCK"), err);
    EXPECT_FALSE(failing.Held());
    EXPECT_EQ(failing.Failure(), "Cannot lock " + (dir / "OTHER.LCK") + ": " + strerror(err));
  }
  FailFileLocks(0);
  FileLock working;
  EXPECT_EQ(working.TryLock(dir / "OTHER.LCK"), 0);
  EXPECT_TRUE(working.Held());
}

// A lock held elsewhere is busy, not a failure, and free again once it is let go.
TEST(FileLock, HeldElsewhereIsBusy) {
  TempDir dir;
  auto first = std::make_unique<FileLock>();
  ASSERT_EQ(first->TryLock(dir / "KABLOOM.LCK"), 0);
  FileLock second;  // its own open file description: excluded within one process too
  EXPECT_EQ(second.TryLock(dir / "kabloom.lck"), kLockBusy);
  EXPECT_EQ(second.Failure(), "");
  first.reset();
  EXPECT_EQ(second.TryLock(dir / "kabloom.lck"), 0);
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Every way the door makes a file: in a directory shared through its group (setgid) the new
// file is the group's to write whatever the umask; elsewhere, and for a file that was there
// already, the mode is the umask's as ever.
TEST(Files, FilesMadeInASetgidDirectoryAreGroupWritable) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "shared").c_str(), 0775), 0);
  ASSERT_EQ(chmod((dir / "shared").c_str(), 02775), 0);
  ASSERT_EQ(mkdir((dir / "plain").c_str(), 0775), 0);
  mode_t umask_before = umask(077);
  struct Maker {
    const char* name;
    std::function<void(const std::string& path)> make;
  };
  const Maker makers[] = {
      {"a record file",
       [](const std::string& path) {
         RecordFile file;
         EXPECT_EQ(file.Create(path, 1), 0);
       }},
      {"a log", [](const std::string& path) { EXPECT_EQ(AppendToFile(path, "x", nullptr), 0); }},
      {"a lock",
       [](const std::string& path) {
         FileLock lock;
         EXPECT_EQ(lock.TryLock(path), 0);
       }},
      {"a replaced file",
       [](const std::string& path) {
         std::string why;
         EXPECT_EQ(ReplaceFile(path, path + "$", "bytes", &why), 0) << why;
       }},
  };
  for (const Maker& maker : makers) {
    SCOPED_TRACE(maker.name);
    maker.make(dir / "shared/FILE");
    EXPECT_EQ(ModeOf(dir / "shared/FILE"), 0664u);
    maker.make(dir / "plain/FILE");
    EXPECT_EQ(ModeOf(dir / "plain/FILE"), 0600u);
    // Made again over one of another mode: an existing file keeps its own.
    ASSERT_EQ(chmod((dir / "shared/FILE").c_str(), 0640), 0);
    if (std::string(maker.name) != "a replaced file") {
      maker.make(dir / "shared/FILE");
      EXPECT_EQ(ModeOf(dir / "shared/FILE"), 0640u);
    }
    std::filesystem::remove(dir / "shared/FILE");
    std::filesystem::remove(dir / "plain/FILE");
  }
  umask(umask_before);
}

// Each failing step of a replacement (the create, a write the disk refuses, the rename) is
// named with the file and the system's reason; the temporary is gone and the old file stays.
TEST(Files, AReplacementThatFailsRemovesItsTemporaryAndKeepsTheOldFile) {
  TempDir dir;
  dir.Write("BULL.ANS", "old");
  std::string why;
  EXPECT_EQ(ReplaceFile(dir / "BULL.ANS", dir / "BULL.AN$", "new", &why), 0) << why;
  EXPECT_EQ(dir.Read("BULL.ANS"), "new");
  EXPECT_FALSE(dir.Exists("BULL.AN$"));

  // A file size limit stands in for a disk that takes a few bytes and then no more.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{8, 8};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string reason;
    int rc = ReplaceFile(dir / "BULL.ANS", dir / "BULL.AN$", std::string(100, 'x'), &reason);
    bool named = reason == "Cannot write " + (dir / "BULL.AN$") + ": File too large";
    _exit(rc == 101 && named ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(dir.Read("BULL.ANS"), "new");
  EXPECT_FALSE(dir.Exists("BULL.AN$"));

  EXPECT_EQ(ReplaceFile(dir / "BULL.ANS", dir / "none/BULL.AN$", "x", &why), 3);
  EXPECT_EQ(why, "Cannot create " + (dir / "none/BULL.AN$") + ": No such file or directory");
  mkdir((dir / "DIR.ANS").c_str(), 0777);
  EXPECT_EQ(ReplaceFile(dir / "DIR.ANS", dir / "DIR.AN$", "x", &why), 5);
  EXPECT_EQ(why,
            "Cannot rename " + (dir / "DIR.AN$") + " to " + (dir / "DIR.ANS") + ": Is a directory");
  EXPECT_FALSE(dir.Exists("DIR.AN$"));
  EXPECT_EQ(dir.Read("BULL.ANS"), "new");
}

// A symbolic link to a file not made yet: the file is made through it, as an open with
// O_CREAT always did.
TEST(Files, ALinkToAMissingFileIsFollowed) {
  TempDir dir;
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "KABL01.ERR").c_str()), 0);
  bool created = false;
  EXPECT_EQ(AppendToFile(dir / "KABL01.ERR", "entry", &created), 0);
  EXPECT_EQ(dir.Read("target"), "entry");
}

// A device that takes nothing (/dev/full): the append reports the write error and its reason.
TEST(Files, AnAppendToAFullDeviceFails) {
  std::string why;
  bool created = true;
  EXPECT_EQ(AppendToFile("/dev/full", "entry\r\n", &created, &why), 101);
  EXPECT_EQ(why, "No space left on device");
  EXPECT_FALSE(created);
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

// A file this user may not write: its owner, its mode and the commands that mend it, quoted
// for the shell where the name needs it.
TEST(Files, AnUnwritableFileIsNamedWithItsOwnerAndTheFix) {
  TempDir dir;
  std::string me = getpwuid(geteuid()) ? getpwuid(geteuid())->pw_name : std::to_string(geteuid());
  dir.Write("KABLOOM.$$$", "");
  chmod((dir / "KABLOOM.$$$").c_str(), 0444);
  EXPECT_EQ(AccessFix(dir / "KABLOOM.$$$"),
            "owner " + me + ", mode 0444; fix as root: chmod u+w '" + (dir / "KABLOOM.$$$") + "'");
  EXPECT_EQ(AccessFix(dir / "MISSING"), "");
  EXPECT_EQ(CannotWrite(dir / "MISSING"), "");
  // Root may write any file: then another user looks.
  if (geteuid() == 0) chmod(dir.Path().c_str(), 0755);
  pid_t child = geteuid() == 0 ? fork() : 0;
  if (child == 0) {
    if (geteuid() == 0 && setuid(4242) != 0) _exit(2);
    std::string problem = CannotWrite(dir / "kabloom.$$$");
    std::string expected = "Cannot write " + (dir / "KABLOOM.$$$") + ": Permission denied (" +
                           AccessFix(dir / "KABLOOM.$$$") + ")";
    if (getuid() == 4242) _exit(problem == expected ? 0 : 1);
    EXPECT_EQ(problem, expected);
    return;
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Another user's file, as root sees it: in a setgid directory the group's fix, elsewhere the
// owner's.
TEST(Files, AnotherUsersFileGetsTheFixOfItsDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "shared").c_str(), 0775), 0);
  ASSERT_EQ(chown((dir / "shared").c_str(), 0, 60), 0);
  ASSERT_EQ(chmod((dir / "shared").c_str(), 02775), 0);
  std::string group = getgrgid(60) ? getgrgid(60)->gr_name : "60";
  for (const char* name : {"shared/KABLOOM.DAT", "KABLOOM.DAT"}) {
    dir.Write(name, "");
    ASSERT_EQ(chown((dir / name).c_str(), 4242, 60), 0);
    ASSERT_EQ(chmod((dir / name).c_str(), 0644), 0);
  }
  std::string shared = dir / "shared/KABLOOM.DAT", plain = dir / "KABLOOM.DAT";
  EXPECT_EQ(AccessFix(shared), "owner 4242, mode 0644; fix as root: chgrp " + group + " " + shared +
                                   " && chmod g+w " + shared);
  EXPECT_EQ(AccessFix(plain), "owner 4242, mode 0644; fix as root: chown root " + plain);
}

// The process holding a lock is named where the system tells it: another process's, found on
// this host; a lock of this process's own names nobody.
TEST(FileLock, NamesTheProcessThatHoldsIt) {
  TempDir dir;
  const std::string path = dir / "KABLOOM.LCK";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileLock held;
    if (held.TryLock(path) != 0 || write(ready[1], "y", 1) != 1) _exit(1);
    for (;;) pause();
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  FileLock waiting;
  EXPECT_EQ(waiting.TryLock(path), kLockBusy);
  EXPECT_EQ(waiting.Holder(), "process " + std::to_string(child) + " (" + ProcessName(child) + ")");
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);

  FileLock mine;
  ASSERT_EQ(mine.TryLock(path), 0);
  FileLock second;
  EXPECT_EQ(second.TryLock(path), kLockBusy);
  EXPECT_EQ(second.Holder(), "");
}

// The system's own reason for a path that cannot serve, found whatever the name's case.
TEST(PathProblem, GivesTheSystemsReason) {
  TempDir dir;
  dir.Write("Door.Sys", "x");
  mkdir((dir / "Data").c_str(), 0777);
  struct Case {
    std::string path;
    PathUse use;
    std::string problem;
  } cases[] = {
      {dir / "DOOR.SYS", PathUse::ReadFile, ""},
      {dir / "DORINFO1.DEF", PathUse::ReadFile, "No such file or directory"},
      {dir / "DATA", PathUse::ReadFile, "Is a directory"},
      {dir / "DATA/", PathUse::WriteDir, ""},
      {dir / "data", PathUse::EnterDir, ""},
      {dir / "door.sys", PathUse::EnterDir, "Not a directory"},
      {dir / "none/", PathUse::WriteDir, "No such file or directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(PathProblem(c.path, c.use), c.problem) << c.path;
  EXPECT_EQ(FullPath("/a/b"), "/a/b");
  std::string here;
  ASSERT_EQ(GetCurrentDir(&here), 0);
  EXPECT_EQ(FullPath("door.sys"), here + "/door.sys");
}

}  // namespace
