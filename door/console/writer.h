#pragma once
// The output writer: every character to the caller through the line and, mirrored, to the
// local console; colour triples (background 0..7, foreground 0..15, blink) turned into ANSI
// sequences by display mode; cursor, clear and line-end sequences.
#include <cstdint>
#include <string>
#include <string_view>

struct ColorTriple {
  uint8_t Background = 0;
  uint8_t Foreground = 15;
  uint8_t Blink = 0;
  bool operator==(const ColorTriple&) const = default;
};

extern ColorTriple CurrentColor;  // 0, 15, 0 at start
extern bool Snoop;                // mirror the caller's output locally; on at start

// The colour sequence for a triple, as SetColor sends it.
std::string ColorSequence(uint8_t background, uint8_t foreground, uint8_t blink);

void WriteLine(uint8_t background, uint8_t foreground, uint8_t blink, const std::string& text);
void WriteText(uint8_t background, uint8_t foreground, uint8_t blink, const std::string& text);
void DoorWrite(const std::string& text, const std::string& line_end, uint8_t background,
               uint8_t foreground, uint8_t blink);
void SetColor(uint8_t background, uint8_t foreground, uint8_t blink);
void NewLine();
void EraseChar(char c);
void ClearScreen();
void CursorTo(int row, int column);
void LocalWriteLine(uint8_t background, uint8_t foreground, uint8_t blink, const std::string& text);
void LocalWrite(uint8_t background, uint8_t foreground, uint8_t blink, const std::string& text);
void WriteRaw(int add_line_end, uint8_t background, uint8_t foreground, uint8_t blink,
              std::string_view text);
// Whole lines, each ended by CR LF, sent as WriteRaw(0, 0, 15, 0, ...) of runs of about `run`
// bytes would send them. The sysop's screen gets them in one write where the runs' order does
// not count for it (no clear sequence or bell among them): the screen model renders a long
// stretch of lines from its last ones.
void WriteRawRuns(std::string_view lines, size_t run);
void KeepAboveStatus();

// Straight to the local console's standard output (sysop only, nothing to the line).
void LocalOutput(const std::string& text);

// Defaults of the writer's state (for DoorInit and tests).
void ResetWriter();
