#include "game/bulletins.h"

#include "door/console/writer.h"
#include "game/bulletin_html.h"
#include "game/game_lock.h"
#include "game/scores.h"

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr char kColorReset[] = "\x1b[0m";

void Replace(const std::string& name, const std::string& temporary, const std::string& bytes) {
  if (ReadGameFile(name) != bytes) ReplaceGameFile(name, temporary, bytes);
}

}  // namespace

// Colours are sent only where they change, as the door sends them to a caller.
std::string AnsiBulletin(const std::vector<PlayerRecord>& players) {
  std::string out;
  int foreground = -1;
  for (const ScorePiece& piece : ScoreListPieces(players, false)) {
    if (!piece.Blank && piece.Foreground != foreground) {
      foreground = piece.Foreground;
      out += ColorSequence(0, piece.Foreground, 0);
    }
    out += piece.Text;
    if (piece.LineEnd || piece.Blank) out += kLineEnd;
  }
  return out + kColorReset;
}

// PC characters above 127 (in names) show as "?", like the control characters do.
std::string AsciiBulletin(const std::vector<PlayerRecord>& players) {
  std::string out;
  for (const ScorePiece& piece : ScoreListPieces(players, false)) {
    for (char c : piece.Text) out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    if (piece.LineEnd || piece.Blank) out += kLineEnd;
  }
  return out;
}

// Under the nodes' lock from the reading of the player file to the last rename, so that a
// node's older list never replaces a newer one.
void WriteBulletins() {
  GameLock lock;
  std::vector<PlayerRecord> players = TopPlayers(kListedPlayers);
  Replace("KABLBULL.ANS", "KABLBULL.AN$", AnsiBulletin(players));
  Replace("KABLBULL.ASC", "KABLBULL.AS$", AsciiBulletin(players));
  Replace("KABLBULL.HTM", "KABLBULL.HT$", HtmlText(ScoreListPieces(players, false)));
}
