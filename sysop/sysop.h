#pragma once
// kabloom-sysop: the sysop's console for nodes of the door that run without a terminal of
// their own. Lists the running nodes, or attaches to one.
#include <string>

// Where the nodes of a door directory (or its data directory) have their endpoints.
std::string ConsoleDirOf(const std::string& door_dir);
// A node number as the door writes it: one digit gets a leading 0.
std::string NodeNumberOf(const std::string& text);

// Prints the running nodes of `console_dir`; the program's exit code.
int ListNodes(const std::string& console_dir, const std::string& door_dir);
// Attaches this terminal to the node until the sysop leaves or the node ends; the exit code.
int AttachNode(const std::string& console_dir, const std::string& door_dir,
               const std::string& node);
