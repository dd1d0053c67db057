// The real program asked for its usage and version, as a sysop does by hand: answered on
// standard output without a drop file, a line or a log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDeadlineMs = 20000;

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// A run with standard output and standard error on pipes of their own, standard input on
// /dev/null, the drop file left out.
struct HandRun {
  int Code = -1;
  std::string Out, Err;
};

HandRun Started(e2e::Door& door, const std::vector<std::string>& options) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  door.Start(
      [&] {
        e2e::NullStdio(true, false);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
      },
      options);
  close(out[1]);
  close(err[1]);
  HandRun run;
  run.Code = door.WaitExit(kDeadlineMs, [] { usleep(2000); });
  for (auto [fd, text] : {std::pair{out[0], &run.Out}, std::pair{err[0], &run.Err}}) {
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text->append(buffer, n);
    close(fd);
  }
  return run;
}

TEST(ExplainE2eTest, HelpPrintsTheUsageAndTouchesNothing) {
  for (const char* option : {"--help", "-h", "/?"}) {
    e2e::Door door("");
    std::set<std::string> program = Names(door.ProgramDir());
    HandRun run = Started(door, {option});
    EXPECT_EQ(run.Code, 0) << option;
    EXPECT_EQ(run.Out.rfind("Usage: kabloom [/D] [/Pn] [/S] [/Nn]\n", 0), 0u) << run.Out;
    for (const char* item :
         {"/D ", "/Pn ", "/S ", "/Nn ", "--dropfile PATH ", "--data DIR ", "--version", "FOSSIL ",
          "OUTBUFF=ON ", "RASEM ", "QT_DEBUG=ON ", "KABLOOM_DATA "})
      EXPECT_NE(run.Out.find(item), std::string::npos) << option << " lacks " << item;
    EXPECT_EQ(run.Out.find('\x1b'), std::string::npos) << "plain text only";
    EXPECT_EQ(run.Err, "") << option;
    EXPECT_EQ(Names(door.ProgramDir()), program) << option << ": a file was written";
    EXPECT_TRUE(Names(door.NodeDir()).empty()) << option;
  }
}

TEST(ExplainE2eTest, VersionPrintsNameAndVersion) {
  e2e::Door door;  // a drop file that must stay unread: no caller's line opens
  std::set<std::string> program = Names(door.ProgramDir());
  HandRun run = Started(door, {"/N3", "--version"});
  EXPECT_EQ(run.Code, 0);
  EXPECT_EQ(run.Out, "Kabloom 2.30\n");
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(Names(door.ProgramDir()), program);
}

}  // namespace
