// The real program run by hand, as a sysop tries it: the usage and the version on standard
// output without a drop file, a line or a log; and a start that fails says why.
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

// Run by hand in an empty directory, on a terminal that is its standard error too: the door
// says what it missed and where it logged it; the log entry names the file and the reason too.
TEST(ExplainE2eTest, AHandRunWithoutDropFileSaysWhyOnTheTerminal) {
  e2e::Door door("");
  ASSERT_TRUE(door.StartOnPty([] { dup2(1, 2); }));
  EXPECT_EQ(door.WaitExit(kDeadlineMs), 4);
  std::string node = door.NodeDir().string(), program = door.ProgramDir().string();
  EXPECT_NE(door.Seen().find("kabloom: Cannot Find Dorinfo1.Def: " + node +
                             "/dorinfo1.def: No such file or directory\r\n"
                             "kabloom: exit code 4, logged in " +
                             program + "/KABL01.ERR\r\n"),
            std::string::npos)
      << door.Seen();
  std::string log = e2e::ReadFile(door.ProgramDir() / "KABL01.ERR");
  EXPECT_EQ(log.substr(log.find("\r\n \r\n") + 5).substr(21),
            "   Cannot Find Dorinfo1.Def\r\n > " + node +
                "/dorinfo1.def: No such file or directory\r\n\r\n");
}

// Where it is said: standard error when that is a terminal, the local terminal of a hand run
// when standard error is not; nothing on pipes, which a BBS reads.
TEST(ExplainE2eTest, TheReasonGoesToTerminalsOnly) {
  {
    e2e::Door door("");
    ASSERT_TRUE(door.StartOnPty());  // standard error on /dev/null
    EXPECT_EQ(door.WaitExit(kDeadlineMs), 4);
    EXPECT_NE(door.Seen().find("kabloom: Cannot Find Dorinfo1.Def: "), std::string::npos)
        << door.Seen();
  }
  {
    e2e::Door door("");
    HandRun run = Started(door, {});
    EXPECT_EQ(run.Code, 4);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "");
  }
}

// Early failures of their own: a data directory that is not there (the error log cannot be
// written either, and that is said too), a bad RASEM directory, a caller's line that cannot be
// opened.
TEST(ExplainE2eTest, EarlyFailuresNameTheFileAndTheReason) {
  struct Case {
    const char* name;
    const char* variable;
    std::string value;
    int code;
    std::string said;
  } cases[] = {
      {"data directory", "KABLOOM_DATA", "/nonexistent/kabloom", 6,
       "kabloom: Directory Change/Read Error: the data directory /nonexistent/kabloom/: No such "
       "file or directory\r\nkabloom: exit code 6\r\nkabloom: cannot write the error log "
       "/nonexistent/kabloom/KABL01.ERR: No such file or directory\r\n"},
      {"RASEM", "RASEM", "/nonexistent/sem", 6,
       "kabloom: Directory Change/Read Error: /nonexistent/sem: No such file or directory\r\n"
       "kabloom: exit code 6\r\n"},
      {"line", "FOSSIL", "/nonexistent/ttyS7", 1,
       "kabloom: Carrier Lost: cannot open the caller's line: /nonexistent/ttyS7: No such file or "
       "directory\r\nkabloom: exit code 1, logged in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Door door;  // a remote caller's drop file
    const char* variable = c.variable;
    const std::string& value = c.value;
    ASSERT_TRUE(door.StartOnPty([&] {
      dup2(1, 2);
      setenv(variable, value.c_str(), 1);
    }));
    EXPECT_EQ(door.WaitExit(kDeadlineMs), c.code);
    EXPECT_NE(door.Seen().find(c.said), std::string::npos) << door.Seen();
  }
}

}  // namespace
