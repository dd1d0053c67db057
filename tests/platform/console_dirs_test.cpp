// The users' endpoint directories in a data directory that other users may write.
#include "platform/console_dirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/stale_socket.h"
#include "platform/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;  // nobody

class ConsoleDirsTest : public ::testing::Test {
 protected:
  std::string Own() const { return dir / ("CONSOLE." + std::to_string(geteuid())); }
  // Another user's entry: made here, then given away (root only).
  void GiveAway(const std::string& path) const {
    ASSERT_EQ(lchown(path.c_str(), kOther, kOther), 0) << path;
  }
  std::vector<std::string> Found(std::vector<std::string>* ignored = nullptr) const {
    std::vector<ConsoleDir> dirs;
    std::vector<std::string> dropped;
    std::string error;
    EXPECT_TRUE(FindConsoleDirs(dir.Path(), "CONSOLE.", &dirs, &dropped, &error)) << error;
    if (ignored) *ignored = dropped;
    std::vector<std::string> paths;
    for (const ConsoleDir& found : dirs) {
      struct stat st {};
      EXPECT_TRUE(lstat(found.Path.c_str(), &st) == 0 && st.st_uid == found.Owner) << found.Path;
      paths.push_back(found.Path);
    }
    return paths;
  }
  TempDir dir;
};

TEST_F(ConsoleDirsTest, OwnDirectoryIsMadePrivateOrClosed) {
  std::string made, warning, error;
  ASSERT_TRUE(OwnConsoleDir(dir.Path(), "CONSOLE.", &made, &warning, &error)) << error;
  EXPECT_EQ(made, Own());
  EXPECT_EQ(warning, "");
  EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all);
  chmod(made.c_str(), 0777);
  ASSERT_TRUE(OwnConsoleDir(dir.Path(), "CONSOLE.", &made, &warning, &error)) << error;
  EXPECT_EQ(made, Own());
  EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all);
  EXPECT_EQ(Found(), std::vector<std::string>{Own()});
}

// A link is never followed: neither to make the directory private nor to take it as ours.
TEST_F(ConsoleDirsTest, LinkInPlaceOfTheDirectoryIsNotTakenNorItsTargetChanged) {
  fs::create_directory(dir / "elsewhere");
  chmod((dir / "elsewhere").c_str(), 0755);
  fs::create_directory_symlink(dir / "elsewhere", Own());
  std::string made, warning, error;
  ASSERT_TRUE(OwnConsoleDir(dir.Path(), "CONSOLE.", &made, &warning, &error)) << error;
  EXPECT_NE(made, Own());
  EXPECT_NE(warning.find("symbolic link"), std::string::npos) << warning;
  EXPECT_EQ(fs::status(dir / "elsewhere").permissions() & fs::perms::others_read,
            fs::perms::others_read);
  std::vector<std::string> ignored;
  EXPECT_EQ(Found(&ignored), std::vector<std::string>{made});
  ASSERT_EQ(ignored.size(), 1u);
  EXPECT_NE(ignored[0].find(Own() + ": a symbolic link"), std::string::npos) << ignored[0];
}

// Another user who makes this user's directory first hides none of its nodes: they are
// reached through a directory of an unguessable name, the same one for every node after.
TEST_F(ConsoleDirsTest, NameTakenByAnotherUserGetsAStandInThatLasts) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's directory";
  fs::create_directory(Own());
  GiveAway(Own());
  std::string made, warning, error;
  ASSERT_TRUE(OwnConsoleDir(dir.Path(), "CONSOLE.", &made, &warning, &error)) << error;
  EXPECT_EQ(made.rfind(Own() + ".", 0), 0u) << made;
  EXPECT_EQ(made.size(), Own().size() + 7);
  EXPECT_NE(warning.find("belongs to user nobody"), std::string::npos) << warning;
  EXPECT_NE(warning.find(made), std::string::npos) << warning;
  struct stat st {};
  ASSERT_EQ(lstat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string again;
  ASSERT_TRUE(OwnConsoleDir(dir.Path(), "CONSOLE.", &again, &warning, &error)) << error;
  EXPECT_EQ(again, made);
}

// Only a directory that its name's user owns and nobody else may write is trusted, and in it
// only that user's sockets.
TEST_F(ConsoleDirsTest, OnlyDirectoriesAndSocketsOfTheNamedUserAreTrusted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make other users' entries";
  std::string nobody = dir / "CONSOLE.65534";
  struct {
    std::string name;
    mode_t mode;
    bool give_away;
    const char* why;  // nullptr: trusted
  } cases[] = {
      {"CONSOLE.0", 0700, false, nullptr},
      {"CONSOLE.0.a1B2c3", 0750, false, nullptr},
      {"CONSOLE.65534", 0700, true, nullptr},
      {"CONSOLE.1000", 0700, true, "it belongs to user nobody"},
      {"CONSOLE.0.x", 0770, false, "group or others may write it"},
      {"CONSOLE.65534.y", 0703, true, "group or others may write it"},
      {"CONSOLE.abc", 0700, false, "not named after a user"},
  };
  std::vector<std::string> trusted, why_not;
  for (const auto& c : cases) {
    fs::create_directory(dir / c.name);
    chmod((dir / c.name).c_str(), c.mode);
    if (c.give_away) GiveAway(dir / c.name);
    (c.why ? why_not : trusted).push_back(dir / c.name);
  }
  dir.Write("CONSOLE.2", "a file");
  std::vector<std::string> ignored;
  std::vector<std::string> found = Found(&ignored);
  std::sort(trusted.begin(), trusted.end());
  EXPECT_EQ(found, trusted);
  ASSERT_EQ(ignored.size(), why_not.size() + 1);
  for (const auto& c : cases) {
    if (!c.why) continue;
    EXPECT_NE(std::find(ignored.begin(), ignored.end(), dir / c.name + ": " + c.why), ignored.end())
        << c.name;
  }
  EXPECT_NE(std::find(ignored.begin(), ignored.end(), dir / "CONSOLE.2: not a directory"),
            ignored.end());

  ConsoleDir nobodys{nobody, kOther};
  ASSERT_TRUE(MakeStaleSocket(nobody + "/NODE01"));
  EXPECT_EQ(CheckEndpoint(nobodys, "NODE01"), "it belongs to user root");
  GiveAway(nobody + "/NODE01");
  EXPECT_EQ(CheckEndpoint(nobodys, "NODE01"), "");
  dir.Write("CONSOLE.65534/NODE02", "");
  GiveAway(nobody + "/NODE02");
  EXPECT_EQ(CheckEndpoint(nobodys, "NODE02"), "not a socket");
  fs::create_symlink(nobody + "/NODE01", nobody + "/NODE03");
  GiveAway(nobody + "/NODE03");
  EXPECT_EQ(CheckEndpoint(nobodys, "NODE03"), "not a socket") << "a link is not followed";
}

TEST_F(ConsoleDirsTest, ListingGivesTheNodesSortedAndAMissingDirectoryEmpty) {
  fs::create_directory(dir / "CONSOLE");
  for (const char* name : {"NODE02", "NODE01", "other"})
    dir.Write(std::string("CONSOLE/") + name, "");
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(ListDirectory(dir / "CONSOLE", "NODE", &names, &error)) << error;
  EXPECT_EQ(names, (std::vector<std::string>{"NODE01", "NODE02"}));
  ASSERT_TRUE(ListDirectory(dir / "NONE", "NODE", &names, &error));
  EXPECT_TRUE(names.empty());
}

TEST_F(ConsoleDirsTest, UserNamesComeFromTheSystemOrAreTheNumber) {
  EXPECT_EQ(UserName(0), "root");
  EXPECT_EQ(UserName(4000000000u), "4000000000");
}

}  // namespace
