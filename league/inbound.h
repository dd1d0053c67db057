#pragma once
// Finding the league's packets in a mailer's inbound. A name only finds a file (what the file
// is, its content decides); the directory a hub's member mails into names that member.
#include <string>

#include "game/league_settings.h"

// What a file's name in an inbound says. binkd keeps a second file of a name its inbound
// already holds under another name: "postfix" style appends ".1", ".2"... ("x.klg.1"),
// "extension" style counts the extension's last letters up in 0-9a-z ("x.kl0" ... "x.klz",
// "x.k00" ... "x.kzz", then "x.000" ... "x.zzz", then postfix). The last of these share their
// names with other mail, so such a file is a packet only when its content begins as one.
enum class InboundName { Packet, PacketIfContent, Other };
InboundName ClassifyInboundName(const std::string& name);

// True when `bytes` begin as a league packet does.
bool BeginsAsPacket(const std::string& bytes);

// The directory under the hub's inbound that a member's mailer puts that member's mail into
// (binkd: the node's ibox): "zone.net.node" in decimal, e.g. "21.1.101".
std::string MemberInboxName(const FtnAddress& address);
// The address a directory's name stands for; false for a name not made by MemberInboxName.
bool ParseMemberInboxName(const std::string& name, FtnAddress* address);
