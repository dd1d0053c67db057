#pragma once
// The program: start-up, the play loop and the exit hook.
#include <cstdint>

// The body run by the door runtime's entry (after DoorInit).
void KabloomMain(int argc, char** argv);
void ParseOptions(int argc, char** argv);
void GameExitHook(uint8_t code);
void CloseGameFiles();
void ReturnMessage();
void ShowDailyLimitMessage();
// Every game global back to its start value (for tests).
void ResetGame();

// KabloomMain in its two halves around the drop-file read: the game's identity, switches,
// hooks and options; then everything from the caller's name on (title, play, score list).
void StartProgram(int argc, char** argv);
void RunKabloom();
// The play loop, until the caller declines another game or reaches the day's limit.
void PlayLoop();
