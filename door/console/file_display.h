#pragma once
// Showing text and ANSI screen files to the caller and the sysop.
#include <cstdint>
#include <string>

void TypeFile(const std::string& file_name);
void ShowFile(uint8_t text_colour, uint8_t pause_mode, uint8_t prompt_colour,
              const std::string& file_name, const std::string& directory);
void ApplyColorCode(const std::string& code);
