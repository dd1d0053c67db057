#pragma once
// The month's score list and the sort of the player file.

void ShowScores();
void SortPlayers();
