#pragma once
// A BinkleyTerm-style outbound: file attaches for another node as `NNNNnnnn.flo` (net and
// node in four lowercase hex digits each) in the outbound directory of this board's zone, or
// in `outbound.ZZZ` for another zone, guarded by the mailer's busy flag `NNNNnnnn.bsy`.
#include <string>

#include "game/league_settings.h"

// The directory that holds the attaches for `to`, seen from a board in zone `own_zone`.
std::string OutboundDir(const std::string& outbound, int own_zone, const FtnAddress& to);
// `NNNNnnnn` of the node.
std::string OutboundBase(const FtnAddress& to);

// Puts `bytes` into the outbound as a file of our own whose name comes from `key` (written
// under a temporary name, synced, renamed) and appends it to the node's .flo with "^" (sent,
// then deleted) while holding the busy flag, waiting up to `wait_ms` for a mailer that holds
// it. False with `error` on failure; nothing half written is left behind.
bool QueueFile(const std::string& outbound, int own_zone, const FtnAddress& to,
               const std::string& key, const std::string& bytes, int wait_ms, std::string* error);
