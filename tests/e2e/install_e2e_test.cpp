// `make install` into a scratch tree: the staged door plays from a node directory as it
// stands, and a tree installed under a scratch PREFIX plays through its own kabloom-node.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_util.h"
#include "e2e/short_game.h"

namespace fs = std::filesystem;

namespace {

// `make install` of this build with these variables; its output in `*log`. Builds nothing
// new: the build type stays the build's own.
bool MakeInstall(const std::string& variables, const fs::path& log) {
  std::string command = std::string("make -C '") + KABLOOM_SOURCE_DIR + "' install BUILD='" +
                        KABLOOM_BUILD_DIR +
                        "' CMAKE_ARGS=-DCMAKE_BUILD_TYPE=" + KABLOOM_BUILD_TYPE + " " + variables +
                        " >'" + log.string() + "' 2>&1";
  return std::system(command.c_str()) == 0;
}

std::string LastLine(const std::string& text) {
  size_t end = text.find_last_not_of('\n');
  size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

void PlaysAndRecords(e2e::Door& door, const fs::path& data_dir,
                     const std::vector<std::string>& options = {}) {
  ASSERT_TRUE(door.StartOnPty([] {}, options));
  std::string failed;
  EXPECT_EQ(e2e::PlayShortGame(door, &failed), 0) << failed;
  EXPECT_EQ(e2e::ReadFile(data_dir / "KABLOOM.DAT").substr(0, 11), e2e::kJohnSmithRecord);
  EXPECT_FALSE(fs::exists(data_dir / "KABL01.ERR"));
}

// One test: both installs reconfigure the same build directory, so they must not overlap.
TEST(InstallE2eTest, InstalledTreesRunAsTheyAre) {
  e2e::Door scratch("");
  fs::path stage = scratch.Root() / "stage";
  ASSERT_TRUE(MakeInstall("DESTDIR=" + stage.string(), scratch.Root() / "install.log"))
      << e2e::ReadFile(scratch.Root() / "install.log");
  fs::path door_dir = stage / "usr/local/lib/kabloom";
  for (const char* name : {"KABL.ANS", "KABLOOM.HLP", "KABLOPEN.ANS"})
    EXPECT_EQ(e2e::ReadFile(door_dir / name),
              e2e::ReadFile(fs::path(KABLOOM_SOURCE_DIR) / "data" / name))
        << name;
  for (const char* page : {"kabloom.6", "kabloom-node.6"})
    EXPECT_TRUE(fs::exists(stage / "usr/local/share/man/man6" / page)) << page;
  std::string door = e2e::ReadFile(door_dir / "kabloom");
  EXPECT_EQ(door.find(".debug_info"), std::string::npos) << "not stripped";
  EXPECT_EQ(LastLine(e2e::ReadFile(stage / "usr/local/bin/kabloom-node")),
            "exec /usr/local/lib/kabloom/kabloom \"$@\"");
  EXPECT_TRUE(fs::equivalent(stage / "usr/local/bin/kabloom", door_dir / "kabloom"));
  if (fs::exists(fs::path(KABLOOM_BUILD_DIR) / "kabloom-sysop")) {
    EXPECT_TRUE(fs::exists(door_dir / "kabloom-sysop"));
    EXPECT_TRUE(fs::equivalent(stage / "usr/local/bin/kabloom-sysop", door_dir / "kabloom-sysop"));
  }

  e2e::Door staged(e2e::kDorinfo, door_dir / "kabloom");
  staged.SetStartDir(staged.NodeDir());
  PlaysAndRecords(staged, door_dir);

  fs::path prefix = scratch.Root() / "prefix";
  ASSERT_TRUE(MakeInstall("PREFIX=" + prefix.string(), scratch.Root() / "prefix.log"))
      << e2e::ReadFile(scratch.Root() / "prefix.log");
  // From the BBS's directory, the node directory on the command line.
  e2e::Door wrapped(e2e::kDorinfo, prefix / "bin/kabloom-node");
  PlaysAndRecords(wrapped, prefix / "lib/kabloom", {wrapped.NodeDir().string(), "/N1"});

  // The wrapper has become the door: the BBS's hang-up reaches it, and it ends as a lost carrier.
  e2e::Door hung_up(e2e::kDorinfo, prefix / "bin/kabloom-node");
  ASSERT_TRUE(hung_up.StartOnPty([] {}, {hung_up.NodeDir().string()}));
  ASSERT_TRUE(hung_up.Expect("Press any key to continue")) << hung_up.Text();
  kill(hung_up.Pid(), SIGHUP);
  EXPECT_EQ(hung_up.WaitExit(20000), 1) << hung_up.Text();

  // The door by its link on the PATH keeps its files in its own directory.
  e2e::Door linked(e2e::kDorinfo, prefix / "bin/kabloom");
  linked.SetStartDir(linked.NodeDir());
  fs::remove(prefix / "lib/kabloom/KABLOOM.DAT");
  fs::remove(prefix / "lib/kabloom/KABL01.ERR");  // the hang-up above
  PlaysAndRecords(linked, prefix / "lib/kabloom");

  // Uninstalled, only what the door wrote itself is left: its data files.
  std::string uninstall = std::string("make -C '") + KABLOOM_SOURCE_DIR + "' uninstall BUILD='" +
                          KABLOOM_BUILD_DIR + "' >'" + (scratch.Root() / "uninstall.log").string() +
                          "' 2>&1";
  ASSERT_EQ(std::system(uninstall.c_str()), 0) << e2e::ReadFile(scratch.Root() / "uninstall.log");
  for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
    if (entry.is_directory()) continue;
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.starts_with("KABL")) << entry.path() << " left behind";
    EXPECT_EQ(entry.path().parent_path(), prefix / "lib/kabloom") << entry.path();
  }
  EXPECT_FALSE(fs::exists(prefix / "bin/kabloom"));
}

}  // namespace
