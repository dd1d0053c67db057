#pragma once
// Node status of multi-node boards (USERON.BBS), node message files and RAXIT semaphores.
#include <cstdint>
#include <string>

struct NodeStatus {
  std::string Name, Handle, City, Activity;
  int16_t Line = -1;
  uint16_t Baud = 0;
  bool Bit0 = false, Bit1 = false, NetMgr = false, Bit3 = false, Bit6 = true;
  bool HasMessage = false;
};

extern bool MessageCheck;
extern bool MessageWaiting;

NodeStatus ReadNodeStatus(int node);
int CountNodes();
int FindUserNode();
void CheckMessages();
void CheckRaxit();

void ResetNodeStatus();
