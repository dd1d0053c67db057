// The league's readers of what other systems send: a packet and the standings file are taken
// only when they are exactly what our writer writes (so the writer gives back the very bytes),
// and whatever they hold, what is taken holds no control byte in a name and stays in bounds.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "game/league_standings.h"
#include "league/packet.h"

namespace {

void CheckShown(const BoardStandings& board) {
  FUZZ_CHECK(ValidShownText(board.Board, kBoardNameLength));
  FUZZ_CHECK(board.Players.size() <= kMostBoardPlayers);
  for (const LeaguePlayer& player : board.Players) {
    FUZZ_CHECK(ValidShownText(player.Name, kPlayerNameLength));
    FUZZ_CHECK(ValidShownText(player.LastPlayed, kDateLength));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  LeaguePacket packet;
  std::string error;
  if (DecodePacket(bytes, &packet, &error)) {
    FUZZ_CHECK(EncodePacket(packet) == bytes);
    FUZZ_CHECK(ValidLeagueId(packet.League));
    CheckShown(packet.Standings);
  } else {
    FUZZ_CHECK(!error.empty());
  }
  LeagueStandings standings;
  if (DecodeStandings(bytes, &standings, &error)) {
    FUZZ_CHECK(EncodeStandings(standings) == bytes);
    for (const BoardStandings& board : standings.Boards) CheckShown(board);
  }
  return 0;
}
