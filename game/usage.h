#pragma once
// The answers to --help (-h, /?) and --version, given before the door runtime starts, so that
// neither reads a drop file, opens the caller's line or writes a log.
#include <string>

// The program's name and version, as the title screen, the logs and --version show it.
inline constexpr char kKabloomTitle[] = "Kabloom 2.30";

std::string UsageText();
// True when a parameter asks for the usage or the version; it has then been printed.
bool AnswerInfoOption(int argc, char** argv);
