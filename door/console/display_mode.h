#pragma once
// The caller's display-mode choice.

// Asks, sets DoorInfo.Graphics and returns 'A', 'C' or 'M'.
char AskDisplayMode();
