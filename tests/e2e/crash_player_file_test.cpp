// A node killed at any moment of a save, a sort or a monthly reset leaves the game's files
// whole: every record old or new, none missing, none torn; and the next run goes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <string>

#include "e2e/stress_node.h"

namespace {

using stress::fs::path;

constexpr int kPlayers = 20;
constexpr int kStep = 5;  // what each game adds
constexpr int kMonth = 3;
constexpr int kKills = 200;

// SortShared: the sort as on a filesystem other hosts share, written into the player file.
enum class Work { Save, Sort, SortShared, Reset };

std::string NameOf(int n) {
  return "PLAYER " + std::to_string(n);
}

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class CrashTest : public ::testing::TestWithParam<Work> {
 protected:
  void SetUp() override { dir_ = stress::MakeDir("kbc"); }
  void TearDown() override { stress::fs::remove_all(dir_); }

  void Seed() {
    std::string bytes;
    for (int n = 0; n < kPlayers; ++n) {
      PlayerRecord r;
      r.Name = NameOf(n);
      r.LastPlayed = stress::DateOf(kMonth);
      r.Score = 1000 + 10 * (n % 7);  // ties, so the sort's order matters
      bytes += stress::Encode(r);
    }
    std::ofstream(dir_ / "KABLOOM.DAT", std::ios::binary) << bytes;
    seeded_ = bytes;
    // A reset is due only for the reset's runs.
    stress::WriteMonthStamp(dir_, GetParam() == Work::Reset ? kMonth - 1 : kMonth);
    std::remove((dir_ / "KABLOOM.HSC").c_str());
  }

  // The work in a child that says when it starts; returns its pid and the ready time.
  pid_t StartWork(int seed) {
    int ready[2];
    if (pipe(ready) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      stress::RunChild([&] {
        stress::Node node(dir_, kMonth);
        TreatAllFilesystemsAsShared(GetParam() == Work::SortShared);
        std::mt19937 random(static_cast<unsigned>(seed));
        if (write(ready[1], "r", 1) != 1) _exit(98);
        if (GetParam() == Work::Reset) {
          CheckNewMonth();
          return;
        }
        for (;;) {
          node.Play(NameOf(static_cast<int>(random() % kPlayers)), kStep);
          if (GetParam() != Work::Save) SortPlayers();
        }
      });
    }
    close(ready[1]);
    char c;
    if (read(ready[0], &c, 1) != 1) ADD_FAILURE() << "the child never started";
    close(ready[0]);
    return pid;
  }

  // Every seeded player once, each score its old value or one that games added.
  void ExpectWholeFile() {
    std::vector<PlayerRecord> players = stress::Decode(stress::ReadFile(dir_ / "KABLOOM.DAT"));
    ASSERT_EQ(players.size(), static_cast<size_t>(kPlayers));
    std::map<std::string, int32_t> scores;
    for (const PlayerRecord& r : players) {
      ASSERT_TRUE(scores.emplace(r.Name, r.Score).second) << "doubled: " << r.Name;
      EXPECT_EQ(r.LastPlayed, stress::DateOf(kMonth));
    }
    for (int n = 0; n < kPlayers; ++n) {
      auto found = scores.find(NameOf(n));
      ASSERT_NE(found, scores.end()) << "lost: " << NameOf(n);
      int32_t before = last_[n] ? last_[n] : 1000 + 10 * (n % 7);
      EXPECT_GE(found->second, before) << found->first;
      EXPECT_EQ((found->second - before) % kStep, 0) << found->first;
      last_[n] = found->second;
    }
  }

  // Either the reset had not deleted the player file yet, or it has; the high scorer, if
  // any, is whole.
  void ExpectResetWholeOrDone() {
    if (stress::fs::exists(dir_ / "KABLOOM.DAT")) {
      EXPECT_EQ(stress::ReadFile(dir_ / "KABLOOM.DAT"), seeded_);
    }
    if (stress::fs::exists(dir_ / "KABLOOM.HSC")) ExpectHighScorer();
  }
  void ExpectHighScorer() {
    {
      std::string stored = stress::ReadFile(dir_ / "KABLOOM.HSC");
      ASSERT_EQ(stored.size(), static_cast<size_t>(kHighScoreRecordSize));
      HighScoreRecord best;
      DecodeHighScore(reinterpret_cast<const uint8_t*>(stored.data()), &best);
      EXPECT_EQ(best.Name, NameOf(6));
      EXPECT_EQ(best.Score, 1060);
    }
  }

  // The next node's run: its start, a game and the sort all work on what was left.
  void ExpectNextRunProceeds() {
    pid_t pid = fork();
    if (pid == 0) {
      stress::RunChild([&] {
        stress::Node node(dir_, kMonth);
        TreatAllFilesystemsAsShared(GetParam() == Work::SortShared);
        CheckNewMonth();
        node.Play(NameOf(0), kStep);
        SortPlayers();
      });
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  path dir_;
  std::string seeded_;
  int32_t last_[kPlayers] = {};
};

TEST_P(CrashTest, KilledAtAnyMomentLeavesTheFilesWholeAndTheNextRunGoesOn) {
  std::mt19937 random(1234);
  // How long one piece of work lasts, so that the kills fall inside it.
  Seed();
  int64_t start = NowUs();
  pid_t pid = StartWork(0);
  int64_t window_us = 3000;
  if (GetParam() == Work::Reset) {
    waitpid(pid, nullptr, 0);
    window_us = std::max<int64_t>(NowUs() - start, 50);
  } else {
    usleep(static_cast<useconds_t>(window_us));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  for (int kill_number = 0; kill_number < kKills; ++kill_number) {
    SCOPED_TRACE("kill " + std::to_string(kill_number));
    if (GetParam() == Work::Reset || kill_number == 0) {
      Seed();
      for (int32_t& score : last_) score = 0;
    }
    pid = StartWork(kill_number + 1);
    usleep(static_cast<useconds_t>(random() % window_us));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (GetParam() == Work::Reset) {
      ExpectResetWholeOrDone();
      ExpectNextRunProceeds();
      // The interrupted reset is finished by the next start: the month's standings are new
      // and the high scorer is the last month's.
      ExpectHighScorer();
      std::vector<PlayerRecord> after = stress::Decode(stress::ReadFile(dir_ / "KABLOOM.DAT"));
      ASSERT_EQ(after.size(), 1u);
      EXPECT_EQ(after[0].Score, kStep);
    } else {
      // A sort written into the file in place is whole again once the next node takes the lock.
      if (GetParam() == Work::SortShared) ExpectNextRunProceeds();
      ExpectWholeFile();
    }
    if (HasFailure()) return;
  }
  if (GetParam() != Work::Reset) {
    ExpectNextRunProceeds();
    ExpectWholeFile();
  }
}

INSTANTIATE_TEST_SUITE_P(Work, CrashTest,
                         ::testing::Values(Work::Save, Work::Sort, Work::SortShared, Work::Reset),
                         [](const auto& info) {
                           return std::string(info.param == Work::Save         ? "Save"
                                              : info.param == Work::Sort       ? "Sort"
                                              : info.param == Work::SortShared ? "SortShared"
                                                                               : "Reset");
                         });

}  // namespace
