#include "game/bulletins.h"

#include "door/bbs/termination.h"
#include "door/console/writer.h"
#include "game/bulletin_html.h"
#include "game/game_lock.h"
#include "game/scores.h"

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr char kColorReset[] = "\x1b[0m";

}  // namespace

// False when it could not be written: the failure is logged, the old bulletin left as it was,
// and the run goes on to its end (the caller's scores are saved already).
bool ReplaceBulletin(const std::string& name, const std::string& temporary,
                     const std::string& bytes) {
  if (ReadGameFile(name) == bytes) return true;
  std::string why;
  int rc = StoreGameFile(name, temporary, bytes, &why);
  if (rc != 0) LogIoFailure(rc, why);
  return rc == 0;
}

std::string AnsiBulletin(const std::vector<PlayerRecord>& players) {
  return AnsiText(ScoreListPieces(players, false));
}

std::string AsciiBulletin(const std::vector<PlayerRecord>& players) {
  return AsciiText(ScoreListPieces(players, false));
}

// Colours are sent only where they change, as the door sends them to a caller.
std::string AnsiText(const std::vector<ScorePiece>& pieces) {
  std::string out;
  int foreground = -1;
  for (const ScorePiece& piece : pieces) {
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
std::string AsciiText(const std::vector<ScorePiece>& pieces) {
  std::string out;
  for (const ScorePiece& piece : pieces) {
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
  // After one failure the others would most likely fail the same way (a full disk): one entry.
  if (ReplaceBulletin("KABLBULL.ANS", "KABLBULL.AN$", AnsiBulletin(players)) &&
      ReplaceBulletin("KABLBULL.ASC", "KABLBULL.AS$", AsciiBulletin(players)))
    ReplaceBulletin("KABLBULL.HTM", "KABLBULL.HT$", HtmlText(ScoreListPieces(players, false)));
}
