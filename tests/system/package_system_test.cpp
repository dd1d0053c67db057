// The Debian package of `make deb`, installed on this machine with apt, played by a caller on a
// pty as a BBS in group games would start it, then removed (the scores stay) and purged
// (nothing of it stays). Needs root; serialised with other runs of it on this machine.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "e2e/e2e_util.h"
#include "e2e/short_game.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDataDir = "/var/games/kabloom";

// Runs a shell command with its output in `log`; true on exit status 0.
bool RunLogged(const std::string& command, const fs::path& log) {
  return std::system((command + " >>'" + log.string() + "' 2>&1").c_str()) == 0;
}

std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

// The paths of a package listing, one a line ("./usr/games/kabloom" and "/usr/games/kabloom"
// alike), without the root.
std::set<std::string> Paths(const std::string& listing) {
  std::set<std::string> paths;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("./", 0) == 0) line.erase(0, 1);
    while (line.size() > 1 && line.back() == '/') line.pop_back();
    if (!line.empty() && line != "/" && line != "/.") paths.insert(line);
  }
  return paths;
}

std::string Apt(const std::string& arguments) {
  return "DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -y " + arguments;
}

// "installed", "config-files" and so on; empty or "not-installed" when dpkg keeps nothing of it.
std::string PackageState() {
  std::string state = Output("dpkg-query -W -f='${db:Status-Status}' kabloom 2>/dev/null");
  return state == "not-installed" ? "" : state;
}

// Purges the package if the test ends before it does.
struct PurgeAtEnd {
  fs::path log;
  ~PurgeAtEnd() {
    if (!PackageState().empty()) RunLogged(Apt("purge kabloom"), log);
  }
};

TEST(PackageSystemTest, BuildsInstallsPlaysRemovesAndPurgesCleanly) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: the package test installs and purges kabloom";
  e2e::Door scratch("");
  fs::path log = scratch.Root() / "package.log";
  std::string source = KABLOOM_SOURCE_DIR;
  RunLogged("sh '" + source + "/tools/ensure-packages.sh' debhelper dpkg-dev lintian", log);
  if (!RunLogged("command -v dpkg-buildpackage dh lintian apt-get", log))
    GTEST_SKIP() << "dpkg-buildpackage, debhelper or lintian missing and not installable";

  ASSERT_TRUE(
      RunLogged("make -C '" + source + "' deb BUILD='" + scratch.Root().string() + "'", log))
      << e2e::ReadFile(log);
  std::string deb = Output("ls " + scratch.Root().string() + "/deb/kabloom_*.deb");
  deb.erase(deb.find_last_not_of('\n') + 1);
  ASSERT_FALSE(deb.empty()) << e2e::ReadFile(log);

  // One install on this machine at a time, and never over a kabloom that someone else put here.
  fs::create_directories("/run/lock");
  int lock = open("/run/lock/kabloom-package-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  std::string state = PackageState();
  if (!state.empty()) {
    close(lock);
    GTEST_SKIP() << "a kabloom package is on this machine already (" << state
                 << "); the test leaves it alone";
  }
  std::set<std::string> contents = Paths(Output("dpkg-deb --fsys-tarfile '" + deb + "' | tar -t"));
  std::set<std::string> there_before;
  for (const std::string& path : contents)
    if (fs::exists(fs::symlink_status(path))) there_before.insert(path);
  bool var_games_before = fs::exists("/var/games");

  PurgeAtEnd purge_at_end{log};
  ASSERT_TRUE(RunLogged(Apt("install '" + deb + "'"), log)) << e2e::ReadFile(log);
  EXPECT_EQ(Paths(Output("dpkg -L kabloom")), contents);
  for (const char* path :
       {"/usr/games/kabloom", "/usr/games/kabloom-node", "/usr/games/kabloom-sysop",
        "/usr/games/kabloom-league", "/usr/share/games/kabloom/KABL.ANS",
        "/usr/share/man/man6/kabloom.6.gz", "/usr/share/man/man6/kabloom-node.6.gz",
        "/usr/share/man/man6/kabloom-sysop.6.gz", "/usr/share/man/man6/kabloom-league.6.gz",
        "/usr/share/doc/kabloom/copyright", "/usr/share/doc/kabloom/changelog.gz",
        "/usr/share/doc/kabloom/README.md.gz"})
    EXPECT_TRUE(contents.count(path)) << path;
  group* games = getgrnam("games");
  ASSERT_NE(games, nullptr);
  struct stat data_dir {};
  ASSERT_EQ(stat(kDataDir.c_str(), &data_dir), 0);
  EXPECT_EQ(data_dir.st_uid, 0u);
  EXPECT_EQ(data_dir.st_gid, games->gr_gid);
  EXPECT_EQ(data_dir.st_mode & 07777, 02775u);

  // The BBS: an unprivileged user in group games, in a network namespace of its own, starts
  // the wrapper from its own directory with the node directory on the command line.
  passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  fs::permissions(scratch.Root(), fs::perms(0755));
  e2e::Door door(e2e::kDorinfo, "/usr/games/kabloom-node");
  fs::permissions(door.Root(), fs::perms(0755));
  gid_t games_gid = games->gr_gid;
  uid_t user = nobody->pw_uid;
  gid_t user_gid = nobody->pw_gid;
  ASSERT_TRUE(door.StartOnPty(
      [&] {
        if (unshare(CLONE_NEWNET) != 0 || setgroups(1, &games_gid) != 0 || setgid(user_gid) != 0 ||
            setuid(user) != 0)
          _exit(122);
      },
      {door.NodeDir().string(), "/N1"}));
  // The sysop's program, as the same user, finds the running node without being told where.
  std::string nodes;
  auto list_nodes = [&] {
    nodes = Output(
        "setpriv --reuid=nobody --regid=nogroup --groups=games /usr/games/kabloom-sysop 2>&1");
  };
  std::string failed;
  EXPECT_EQ(e2e::PlayShortGame(door, &failed, list_nodes), 0) << failed;
  EXPECT_NE(nodes.find("\n01    nobody  John Smith"), std::string::npos) << nodes;
  std::string players = e2e::ReadFile(kDataDir / "KABLOOM.DAT");
  EXPECT_EQ(players.substr(0, 11), e2e::kJohnSmithRecord);
  struct stat record {};
  ASSERT_EQ(stat((kDataDir / "KABLOOM.DAT").c_str(), &record), 0);
  EXPECT_EQ(record.st_uid, user);
  EXPECT_EQ(record.st_gid, games_gid);
  EXPECT_FALSE(fs::exists(kDataDir / "KABL01.ERR")) << e2e::ReadFile(kDataDir / "KABL01.ERR");

  ASSERT_TRUE(RunLogged(Apt("remove kabloom"), log)) << e2e::ReadFile(log);
  EXPECT_FALSE(fs::exists("/usr/games/kabloom"));
  EXPECT_EQ(e2e::ReadFile(kDataDir / "KABLOOM.DAT"), players) << "removing keeps the scores";

  ASSERT_TRUE(RunLogged(Apt("purge kabloom"), log)) << e2e::ReadFile(log);
  EXPECT_EQ(PackageState(), "");
  EXPECT_FALSE(fs::exists(kDataDir)) << "purging removes the scores";
  EXPECT_EQ(fs::exists("/var/games"), var_games_before);
  for (const std::string& path : contents)
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), there_before.count(path) == 1) << path;
  close(lock);
}

}  // namespace
