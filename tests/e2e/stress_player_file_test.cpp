// Many nodes at once on one player file: each process loads, plays, saves and sorts for its
// own callers, and every start checks for a new month. The months come one after another,
// every process starting a month only after all have ended the previous one, so each
// month's standings are exactly what that month's games added. KABLOOM_STRESS_FULL=1 runs
// 64 processes of 1000 cycles.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "e2e/stress_node.h"

namespace {

using stress::fs::path;

constexpr int kNamesPerProcess = 3;
constexpr int kMonths = 3;

std::string NameOf(int process, int cycle) {
  return "NODE" + std::to_string(process) + " CALLER" + std::to_string(cycle % kNamesPerProcess);
}

int ScoreOf(int process, int cycle, int month) {
  return 1 + (process * 31 + cycle * 17 + month * 7) % 97;
}

struct Standing {
  int32_t score = 0;
  int games = 0;
};

class StressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = stress::MakeDir("kbs");
    bool full = std::getenv("KABLOOM_STRESS_FULL") != nullptr;
    processes_ = full ? 64 : 8;
    cycles_ = (full ? 1000 : 50) / kMonths;
  }
  void TearDown() override { stress::fs::remove_all(dir_); }

  // Every process of one month; returns what the file must hold afterwards.
  std::map<std::string, Standing> RunMonth(int month) {
    std::map<std::string, Standing> expected;
    std::vector<pid_t> children;
    for (int p = 0; p < processes_; ++p) {
      for (int c = 0; c < cycles_; ++c) {
        Standing& s = expected[NameOf(p, c)];
        s.score += ScoreOf(p, c, month);
        ++s.games;
      }
      pid_t pid = fork();
      if (pid == 0) {
        stress::RunChild([&] {
          stress::Node node(dir_, month);
          for (int c = 0; c < cycles_; ++c) {
            CheckNewMonth();  // the first one of the month resets, before any load
            node.Play(NameOf(p, c), ScoreOf(p, c, month));
            SortPlayers();
          }
        });
      }
      children.push_back(pid);
    }
    for (pid_t pid : children) {
      int status = 0;
      EXPECT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    return expected;
  }

  path dir_;
  int processes_ = 0, cycles_ = 0;
};

TEST_F(StressTest, NodesAtOnceLoseDoubleOrTearNoRecordAndEveryScoreIsTheSumOfItsGames) {
  stress::WriteMonthStamp(dir_, 1);
  std::vector<PlayerRecord> last_month;
  for (int month = 1; month <= kMonths; ++month) {
    SCOPED_TRACE("month " + std::to_string(month));
    std::map<std::string, Standing> expected = RunMonth(month);
    std::vector<PlayerRecord> players = stress::Decode(stress::ReadFile(dir_ / "KABLOOM.DAT"));
    ASSERT_EQ(players.size(), expected.size());
    std::set<std::string> seen;
    for (size_t n = 0; n < players.size(); ++n) {
      const PlayerRecord& r = players[n];
      ASSERT_TRUE(seen.insert(r.Name).second) << "doubled: " << r.Name;
      ASSERT_TRUE(expected.count(r.Name)) << "unknown: " << r.Name;
      EXPECT_EQ(r.Score, expected[r.Name].score) << r.Name;
      EXPECT_EQ(r.GamesPlayed, expected[r.Name].games) << r.Name;
      EXPECT_EQ(r.LastPlayed, stress::DateOf(month)) << r.Name;
      if (n > 0) {
        EXPECT_GE(players[n - 1].Score, r.Score) << "the last sort's order";
      }
    }
    EXPECT_EQ(stress::MonthStamp(dir_), month);
    EXPECT_FALSE(stress::fs::exists(dir_ / "KABLOOM.$$$"));
    if (month > 1) {
      // The reset kept the month before's best player, the first of its sorted file.
      uint8_t bytes[kHighScoreRecordSize];
      std::string stored = stress::ReadFile(dir_ / "KABLOOM.HSC");
      ASSERT_EQ(stored.size(), sizeof bytes);
      HighScoreRecord best;
      DecodeHighScore(reinterpret_cast<const uint8_t*>(stored.data()), &best);
      EXPECT_EQ(best.Name, last_month[0].Name);
      EXPECT_EQ(best.Score, last_month[0].Score);
    }
    last_month = players;
  }
}

}  // namespace
