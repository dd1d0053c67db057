#pragma once
// The sysop's two-row status line on local rows 24 and 25, with pages 1..9 (10 hides it).
#include <string>

extern bool StatusLineOn;
extern int StatusPage;
extern std::string StatusTopLines[11];     // index 1..10
extern std::string StatusBottomLines[11];  // index 1..10

void BuildStatusPages();
void DrawStatusLine();
// Replaces the ~R ~S ~C ~A ~B place-holders as a drawing does.
std::string ReplacePlaceholders(const std::string& text);

void ResetStatus();
