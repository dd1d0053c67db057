#pragma once
// Playing one game: moves, outcomes, the score boxes and the board screen.

void PlayGame();
char ReadMove();
void ShowBanner();
void Explode();
void RedrawBoard();
void ShowBoardScreen();
void ShowMonthlyScore();
void ShowStepValue();
void ShowGamePoints();
