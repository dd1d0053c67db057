#pragma once
// The sysop information window shown after the drop file is read.

void ShowInfoWindow();
