// The league's table: which packet's standings it keeps for a board and month, the months it
// keeps, its file read back strictly, and the top 20 drawn from it.
#include <gtest/gtest.h>

#include <string>

#include "game/league_list.h"
#include "game/league_standings.h"

namespace {

const int kDecember = MonthNumber(2026, 12);
const FtnAddress kCave{21, 1, 101};
const FtnAddress kDen{21, 1, 102};

BoardStandings Board(const FtnAddress& address, int month, uint64_t sequence, int32_t points) {
  BoardStandings board;
  board.Address = address;
  board.Board = address == kCave ? "The Cave" : "The Den";
  board.Month = month;
  board.Sequence = sequence;
  board.Received = 1797828982;
  board.Players = {{"PLAYER " + std::to_string(sequence), 1, points, "12-20-26"}};
  return board;
}

TEST(StandingsMergeTest, NewerReplacesAndDuplicatesOrOlderChangeNothing) {
  LeagueStandings table;
  EXPECT_EQ(MergeStandings(&table, Board(kCave, kDecember, 5, 100), kDecember), MergeResult::Newer);
  EXPECT_EQ(MergeStandings(&table, Board(kCave, kDecember, 5, 999), kDecember),
            MergeResult::Duplicate);
  EXPECT_EQ(MergeStandings(&table, Board(kCave, kDecember, 4, 999), kDecember), MergeResult::Older);
  ASSERT_EQ(table.Boards.size(), 1u);
  EXPECT_EQ(table.Boards[0].Players[0].Points, 100);
  EXPECT_EQ(MergeStandings(&table, Board(kCave, kDecember, 9, 300), kDecember), MergeResult::Newer);
  ASSERT_EQ(table.Boards.size(), 1u);
  EXPECT_EQ(table.Boards[0].Sequence, 9u);
  EXPECT_EQ(table.Boards[0].Players[0].Points, 300);
}

TEST(StandingsMergeTest, LastMonthStillCountsAndOtherMonthsDoNot) {
  LeagueStandings table;
  // A board's last packet of November arrives after its first of December.
  EXPECT_EQ(MergeStandings(&table, Board(kCave, kDecember, 20, 50), kDecember), MergeResult::Newer);
  EXPECT_EQ(MergeStandings(&table, Board(kCave, kDecember - 1, 19, 700), kDecember),
            MergeResult::Newer);
  EXPECT_EQ(MergeStandings(&table, Board(kCave, kDecember - 2, 30, 1), kDecember),
            MergeResult::MonthOver);
  EXPECT_EQ(MergeStandings(&table, Board(kCave, kDecember + 1, 31, 1), kDecember),
            MergeResult::MonthAhead);
  ASSERT_EQ(table.Boards.size(), 2u);
  EXPECT_EQ(table.Boards[0].Month, kDecember - 1);  // in month order
  EXPECT_EQ(FindBoard(table, kCave, kDecember)->Players[0].Points, 50);
  EXPECT_EQ(FindBoard(table, kCave, kDecember - 1)->Players[0].Points, 700);
  // January: November's table closes.
  DropOldMonths(&table, kDecember + 1);
  ASSERT_EQ(table.Boards.size(), 1u);
  EXPECT_EQ(table.Boards[0].Month, kDecember);
}

TEST(StandingsFileTest, ReadsBackWhatItWritesAndRefusesDamage) {
  LeagueStandings table;
  MergeStandings(&table, Board(kDen, kDecember, 7, 10), kDecember);
  MergeStandings(&table, Board(kCave, kDecember, 8, 20), kDecember);
  MergeStandings(&table, Board(kCave, kDecember - 1, 6, 30), kDecember);
  std::string bytes = EncodeStandings(table);
  LeagueStandings read;
  std::string error;
  ASSERT_TRUE(DecodeStandings(bytes, &read, &error)) << error;
  EXPECT_EQ(EncodeStandings(read), bytes);
  ASSERT_EQ(read.Boards.size(), 3u);
  EXPECT_EQ(read.Boards[1].Address, kCave);
  EXPECT_EQ(read.Boards[1].Board, "The Cave");

  auto damaged = [&](const std::string& from, const std::string& to) {
    std::string copy = bytes;
    copy.replace(copy.find(from), from.size(), to);
    return copy;
  };
  const std::string cases[] = {
      bytes.substr(0, bytes.size() - 4),  // no "end"
      bytes + "board",                    // bytes after it
      damaged("kabloom-standings 1", "kabloom-standings 2"),
      damaged("21:1/102", "21:1/100"),  // out of order
      damaged(" 1 The Den", " 2 The Den"),
      damaged("PLAYER 7",
              "PLAYER\x1b"
              "7"),
  };
  for (const std::string& c : cases) {
    LeagueStandings untouched;
    EXPECT_FALSE(DecodeStandings(c, &untouched, &error)) << c;
    EXPECT_TRUE(untouched.Boards.empty());
  }
}

TEST(LeagueTableTest, TopTwentyAcrossBoardsWithThisBoardAsItStandsNow) {
  LeagueSettings settings;
  settings.Name = "Kabloom League";
  settings.Address = kCave;
  settings.Board = "The Cave";
  LeagueStandings table;
  BoardStandings den = Board(kDen, kDecember, 1, 0);
  den.Players.clear();
  for (int n = 0; n < 30; ++n)
    den.Players.push_back({"DEN " + std::to_string(n), 1, 1000 - 10 * n, "12-20-26"});
  MergeStandings(&table, den, kDecember);
  // This board's own last packet is old: its players now come from the player file.
  MergeStandings(&table, Board(kCave, kDecember, 2, 5), kDecember);
  // Last month: the Den's best had 400, the Cave's 800.
  MergeStandings(&table, Board(kDen, kDecember - 1, 3, 400), kDecember);
  MergeStandings(&table, Board(kCave, kDecember - 1, 4, 800), kDecember);
  PlayerRecord mine;
  mine.Name = "JOHN SMITH";
  mine.Score = 995;
  mine.LastPlayed = "12-21-26";
  LeagueTable top = BuildLeagueTable(settings, table, {mine}, kDecember);
  ASSERT_EQ(top.Rows.size(), 20u);
  EXPECT_EQ(top.Rows[0].Name, "DEN 0");
  EXPECT_EQ(top.Rows[1].Name, "JOHN SMITH");
  EXPECT_EQ(top.Rows[1].Board, "The Cave");
  EXPECT_EQ(top.Rows[1].Points, 995);
  EXPECT_EQ(top.Rows[19].Name, "DEN 18");
  for (const LeagueRow& row : top.Rows) EXPECT_NE(row.Name, "PLAYER 2");
  ASSERT_TRUE(top.HaveWinner);
  EXPECT_EQ(top.Winner.Name, "PLAYER 4");
  EXPECT_EQ(top.Winner.Board, "The Cave");

  // Equal scores keep board order: this board's first.
  PlayerRecord tie = mine;
  tie.Score = 1000;
  top = BuildLeagueTable(settings, table, {tie}, kDecember);
  EXPECT_EQ(top.Rows[0].Name, "JOHN SMITH");
  EXPECT_EQ(top.Rows[1].Name, "DEN 0");
}

TEST(LeagueTableTest, AMonthWithoutPointsNamesNoWinner) {
  LeagueSettings settings;
  settings.Address = kCave;
  LeagueStandings table;
  MergeStandings(&table, Board(kDen, kDecember - 1, 3, 0), kDecember);
  LeagueTable top = BuildLeagueTable(settings, table, {}, kDecember);
  EXPECT_FALSE(top.HaveWinner);
  EXPECT_TRUE(top.Rows.empty());
}

}  // namespace
