#pragma once
// The month's top 20 as two bulletins beside the player file, for the BBS's bulletin menu:
// KABLBULL.ANS in the score list's colours (PC characters, ending with a colour reset) and
// KABLBULL.ASC in plain ASCII; and KABLBULL.HTM, the same list as a web page (bulletin_html.h).
#include <string>
#include <vector>

#include "game/player_file.h"

// Rewrites each bulletin that no longer shows the list as the player file has it now.
void WriteBulletins();

// The two bulletins' bytes for a list of players.
std::string AnsiBulletin(const std::vector<PlayerRecord>& players);
std::string AsciiBulletin(const std::vector<PlayerRecord>& players);
