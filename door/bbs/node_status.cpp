#include "door/bbs/node_status.h"

#include <vector>

#include "door/bbs/dropfile.h"
#include "door/bbs/helpers.h"
#include "door/bbs/startup.h"
#include "door/bbs/termination.h"
#include "door/door_info.h"
#include "platform/files.h"

bool MessageCheck = false;
bool MessageWaiting = false;

namespace {

enum Kind { RA200Kind, RA1xKind, QBBS276Kind, QBBS275Kind };

const char* const kRa200Activity[] = {"Browsing  ", "File Xfer ", "Messages  ", "Door      ",
                                      "Sysop Chat", "Ans Q'nre ", "User Chat ", "New User  "};
const char* const kRa1xActivity[] = {"Browsing  ", "File Xfer ", "Messages  ",
                                     "Door      ", "Sysop Chat", "Ans Q'nre "};
const char* const kQbbsActivity[] = {"Browsing  ", "Door      ", "CBV       ", "Read Msgs ",
                                     "Write Msgs", "Sysop Chat", "User Chat ", "Ans Q'nre ",
                                     "View Text ", "Download  ", "Upload    ", "List Files",
                                     "FileSearch", "Login     ", "Logout    "};

template <size_t N>
std::string Lookup(const char* const (&table)[N], uint8_t status) {
  return status < N ? table[status] : "";
}

int RecordSize(Kind kind) {
  switch (kind) {
    case RA200Kind:
      return 214;
    case RA1xKind:
      return 104;
    case QBBS276Kind:
      return 113;
    case QBBS275Kind:
      return 66;
  }
  return 0;
}

// A length byte followed by the characters, cut to the field's capacity.
std::string TextAt(const std::vector<uint8_t>& record, size_t offset, size_t capacity) {
  size_t length = record[offset];
  if (length > capacity) length = capacity;
  if (offset + 1 + length > record.size()) length = record.size() - offset - 1;
  return std::string(record.begin() + offset + 1, record.begin() + offset + 1 + length);
}

uint16_t WordAt(const std::vector<uint8_t>& record, size_t offset) {
  return static_cast<uint16_t>(record[offset] | record[offset + 1] << 8);
}

bool Bit(uint8_t byte, int bit) {
  return (byte >> bit) & 1;
}

// Reads the node's record of one kind; false when the node has no entry.
bool ReadRecord(Kind kind, int node, std::vector<uint8_t>& record) {
  record.assign(RecordSize(kind), 0);
  RecordFile file;
  // Read only: the door never writes the BBS's file.
  if (file.OpenRead(GetSysDir() + "useron.bbs", RecordSize(kind)) != 0) return false;
  if (file.Seek(node - 1) != 0 || file.Read(record.data()) != 0) {
    file.Close();
    return false;
  }
  CheckIo(file.Close());
  return true;
}

std::string RaMessageFile(int node) {
  return DoorInfo.SemaphoreDir + "node" + std::to_string(node) + ".ra";
}

std::string QbbsMessageFile(int node) {
  return GetSysDir() + "node0" + std::to_string(node) + ".dat";
}

void DecodeCommon(const std::vector<uint8_t>& record, NodeStatus& status) {
  status.Name = TextAt(record, 0, 35);
  status.Handle = TextAt(record, 36, 35);
  status.Line = record[72];
  status.Baud = WordAt(record, 73);
  status.City = TextAt(record, 75, 25);
}

void Decode(Kind kind, int node, const std::vector<uint8_t>& record, NodeStatus& status) {
  switch (kind) {
    case RA200Kind: {
      DecodeCommon(record, status);
      uint8_t activity = record[101];
      status.Activity =
          activity == 255 ? TextAt(record, 103, 20) : Lookup(kRa200Activity, activity);
      uint8_t bits = record[102];
      status.Bit0 = Bit(bits, 0);
      status.Bit1 = Bit(bits, 1);
      status.NetMgr = Bit(bits, 2);
      status.Bit3 = Bit(bits, 3);
      status.Bit6 = Bit(bits, 6);
      DebugLog("Node : " + std::to_string(node) +
               " NetMgr : " + (status.NetMgr ? "True" : "False"));
      status.HasMessage = FileExists(RaMessageFile(node));
      break;
    }
    case RA1xKind:
      DecodeCommon(record, status);
      status.Activity = Lookup(kRa1xActivity, record[102]);
      status.Bit0 = Bit(record[103], 0);
      status.Bit3 = record[101] != 0;
      status.Bit6 = record[102] == 6;
      status.HasMessage = FileExists(RaMessageFile(node));
      break;
    case QBBS276Kind:
      DecodeCommon(record, status);
      status.Activity = Lookup(kQbbsActivity, record[103]);
      status.Bit3 = record[101] != 0;
      status.Bit6 = false;
      status.HasMessage = FileExists(QbbsMessageFile(node));
      break;
    case QBBS275Kind:
      status.Name = TextAt(record, 0, 35);
      status.Handle = status.Name;
      status.Line = record[36];
      status.Baud = WordAt(record, 37);
      status.City = TextAt(record, 39, 25);
      status.Activity.clear();
      status.Bit3 = record[65] != 0;
      if (!status.Name.empty()) status.Bit6 = false;
      status.HasMessage = FileExists(QbbsMessageFile(node));
      break;
  }
}

bool Selected(Kind kind) {
  const BbsTypeFlags& type = DoorInfo.BbsType;
  switch (kind) {
    case RA200Kind:
      return type.RA200;
    case RA1xKind:
      return type.RA1x;
    case QBBS276Kind:
      return type.QBBS276;
    case QBBS275Kind:
      return type.QBBS275;
  }
  return false;
}

}  // namespace

NodeStatus ReadNodeStatus(int node) {
  NodeStatus status;
  std::vector<uint8_t> record;
  for (Kind kind : {RA200Kind, RA1xKind, QBBS276Kind, QBBS275Kind}) {
    if (!Selected(kind)) continue;
    if (!ReadRecord(kind, node, record)) return status;
    Decode(kind, node, record, status);
  }
  return status;
}

int CountNodes() {
  int node = 1;
  while (node <= 255 && ReadNodeStatus(node).Line != -1) ++node;
  return node - 1;
}

int FindUserNode() {
  if (!DoorInfo.BbsType.Any() || !DoorInfo.MultiNode) return 1;
  int count = CountNodes();
  std::string user = UpperCase(DoorInfo.UserName);
  for (int node = 1; node <= count; ++node)
    if (UpperCase(ReadNodeStatus(node).Name) == user) return node;
  return -1;
}

void CheckMessages() {
  MessageWaiting = DoorInfo.BbsType.Any() && DoorInfo.MultiNode && FileExists(DoorInfo.MessageFile);
}

void CheckRaxit() {
  const BbsTypeFlags& type = DoorInfo.BbsType;
  if (!(type.RA1x || type.RA200) || !DoorInfo.RaxitCheck) return;
  const std::string& node = DoorInfo.NodeNumber;
  std::string digits = !node.empty() && node[0] == '0' ? node.substr(1, 1) : node;
  if (FindFirst(DoorInfo.SemaphoreDir + "RAXIT" + digits + ".*")) Terminate(ForcedExit);
}

void ResetNodeStatus() {
  MessageCheck = false;
  MessageWaiting = false;
}
