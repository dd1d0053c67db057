#pragma once
// A score list as a web page for the board's web site: the bulletins' text and colours in a
// monospace block on black, UTF-8, no script.
#include <string>
#include <vector>

#include "game/scores.h"

// The page of `pieces` (lines laid out as in the ANSI bulletin, each piece in its PC colour
// from the VGA palette), titled by the first line's text without its surrounding blanks.
// PC characters show as their Unicode look-alikes; control characters as "?", as the score
// list shows them; &, <, > and quotes as character references.
std::string HtmlText(const std::vector<ScorePiece>& pieces);
