#pragma once
// The month's top 20 as two bulletins beside the player file, for the BBS's bulletin menu:
// KABLBULL.ANS in the score list's colours (PC characters, ending with a colour reset) and
// KABLBULL.ASC in plain ASCII; and KABLBULL.HTM, the same list as a web page (bulletin_html.h).
#include <string>
#include <vector>

#include "game/player_file.h"
#include "game/scores.h"

// Rewrites each bulletin that no longer shows the list as the player file has it now.
void WriteBulletins();

// The two bulletins' bytes for a list of players.
std::string AnsiBulletin(const std::vector<PlayerRecord>& players);
std::string AsciiBulletin(const std::vector<PlayerRecord>& players);

// A list's bytes as an ANSI bulletin (colours where they change, a colour reset at the end) and
// as a plain ASCII one (PC characters above 127 as "?").
std::string AnsiText(const std::vector<ScorePiece>& pieces);
std::string AsciiText(const std::vector<ScorePiece>& pieces);
// Rewrites bulletin `name` through `temporary` unless it already holds `bytes`; false, logged,
// with the old bulletin left whole, when it cannot. Under the nodes' lock.
bool ReplaceBulletin(const std::string& name, const std::string& temporary,
                     const std::string& bytes);
