#pragma once
// Direct access to the local text screen (80 by 25 cells of character and attribute).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen.h"

extern uint16_t WinError;
extern int32_t ExplodeDelay;

uint8_t MakeAttr(uint8_t foreground, uint8_t background);
void FastWrite(int column, int row, uint8_t attr, const std::string& text);
void FastWriteChars(int column, int row, const std::string& text);
void MoveToScreen(const ScreenCell* source, int offset, int count);  // offset in cells
void MoveFromScreen(int offset, ScreenCell* dest, int count);
void SaveRegion(int x1, int y1, int x2, int y2, std::vector<ScreenCell>& buffer);
void RestoreRegion(int x1, int y1, int x2, int y2, const std::vector<ScreenCell>& buffer);
void CopyRegion(int x1, int y1, int x2, int y2, int target_column, int target_row);
void ScrollRegion(int direction, int x1, int y1, int x2, int y2);
void FillBox(int x1, int y1, int x2, int y2, uint8_t foreground, uint8_t background);
void DrawFrame(int x1, int y1, int x2, int y2, uint8_t foreground, uint8_t background, int style);
void DrawBox(int x1, int y1, int x2, int y2, uint8_t foreground, uint8_t background, int style);
void ExplodeBox(int x1, int y1, int x2, int y2, uint8_t foreground, uint8_t background, int style);
// n copies of c, n taken modulo 256; more than 80 gives one character.
std::string CharRun(char c, int n);

void ResetScreenAccess();
