#include "league/inbound.h"

#include <algorithm>

#include "door/bbs/helpers.h"
#include "league/packet.h"

namespace {

bool AllOf(const std::string& text, const char* set) {
  return !text.empty() && text.find_first_not_of(set) == std::string::npos;
}

// binkd's "extension" renaming of "klg": its last one, two or three letters counted in 0-9a-z.
bool RenamedExtension(const std::string& ext) {
  return ext.size() == 3 && AllOf(ext, "0123456789abcdefghijklmnopqrstuvwxyz");
}

}  // namespace

InboundName ClassifyInboundName(const std::string& name) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
  const std::string ours = std::string(kPacketExtension).substr(1);  // "klg"
  size_t dot = lower.rfind('.');
  if (dot == 0 || dot == std::string::npos) return InboundName::Other;
  std::string ext = lower.substr(dot + 1);
  if (AllOf(ext, "0123456789")) {  // "postfix": "x.klg.1" and on
    std::string rest = lower.substr(0, dot);
    size_t before = rest.rfind('.');
    if (before != 0 && before != std::string::npos && rest.substr(before + 1) == ours)
      return InboundName::Packet;
  }
  if (!RenamedExtension(ext)) return InboundName::Other;
  // "klg", "kl?" and "k??" are names no other mail has; "???" is any three-letter extension.
  return ext[0] == ours[0] ? InboundName::Packet : InboundName::PacketIfContent;
}

bool BeginsAsPacket(const std::string& bytes) {
  return bytes.rfind(kPacketMagic, 0) == 0;
}

std::string MemberInboxName(const FtnAddress& address) {
  return std::to_string(address.Zone) + "." + std::to_string(address.Net) + "." +
         std::to_string(address.Node);
}

bool ParseMemberInboxName(const std::string& name, FtnAddress* address) {
  size_t first = name.find('.');
  size_t second = first == std::string::npos ? first : name.find('.', first + 1);
  if (second == std::string::npos || !AllOf(name, "0123456789.")) return false;
  std::string text = name.substr(0, first) + ":" + name.substr(first + 1, second - first - 1) +
                     "/" + name.substr(second + 1);
  return ParseAddress(text, address);
}
