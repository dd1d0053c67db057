#pragma once
// kabloom-sysop: the sysop's console for nodes of the door that run without a terminal of
// their own. Lists the running nodes, or attaches to one.
#include <sys/types.h>

#include <string>
#include <vector>

// The door's data directory as the door names its files in it: ending in '/'.
std::string DataDirOf(const std::string& door_dir);
// A node number as the door writes it: one digit gets a leading 0.
std::string NodeNumberOf(const std::string& text);

// A running node's endpoint (or one that a killed node left) in its user's directory.
struct NodeEndpoint {
  std::string Node;  // "01"
  std::string Path;
  uid_t Owner;  // the user who runs the node: its directory's and socket's owner
};
// The endpoints in the users' directories of `data_dir` that this user may watch (root: all
// of them), by node and user. What fails the checks is named on standard error and left out;
// the users whose nodes only they and root may watch are added to `others`. False (said on
// standard error) when `data_dir` cannot be read.
bool FindEndpoints(const std::string& data_dir, std::vector<NodeEndpoint>* endpoints,
                   std::vector<std::string>* others);
// Connects to the node, whose process must run as the endpoint's owner. -1 with the reason in
// `error`, and `gone` set when no process listens there (a node that was killed).
int ConnectNode(const NodeEndpoint& endpoint, std::string* error, bool* gone);
// "bbs" or "alice and bbs".
std::string UserList(const std::vector<std::string>& users);

// Prints the running nodes of `data_dir`; the program's exit code.
int ListNodes(const std::string& data_dir, const std::string& door_dir);
// Attaches this terminal to the node (of `user`, when not empty) until the sysop leaves or
// the node ends; the exit code.
int AttachNode(const std::string& data_dir, const std::string& door_dir, const std::string& node,
               const std::string& user);
