// The league's table as the door reads it at the end of a run, and the top 20 drawn from it:
// a league of 200 boards with 100 players each, this month and last (the file's limit, 4 MiB).
#include <benchmark/benchmark.h>

#include <string>

#include "game/league_list.h"
#include "game/league_standings.h"

namespace {

std::string FullTable() {
  LeagueStandings table;
  int month = MonthNumber(2026, 12);
  for (int m = month - 1; m <= month; ++m) {
    for (int node = 1; node <= 200; ++node) {
      BoardStandings board{{21, 1, node}, "Board " + std::to_string(node), m, 1797828982, 0, {}};
      for (int n = 0; n < 100; ++n)
        board.Players.push_back({"PLAYER " + std::to_string(node) + " " + std::to_string(n), 3,
                                 n * 7 + node, "12-20-26"});
      MergeStandings(&table, board, month);
    }
  }
  return EncodeStandings(table);
}

void BM_LeagueTableRead(benchmark::State& state) {
  std::string bytes = FullTable();
  LeagueSettings settings;
  settings.Address = {21, 1, 1};
  for (auto _ : state) {
    LeagueStandings table;
    std::string error;
    if (!DecodeStandings(bytes, &table, &error)) state.SkipWithError(error.c_str());
    LeagueTable top = BuildLeagueTable(settings, table, {}, MonthNumber(2026, 12));
    benchmark::DoNotOptimize(top);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LeagueTableRead)->Unit(benchmark::kMillisecond);

}  // namespace
