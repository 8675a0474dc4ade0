#pragma once
// The control channel between the route explorer and a route's process that it copies
// at choices: a Unix socket of whole messages, each a short line of text, which may
// carry one descriptor along.
//
//   route -> explorer  "paused"             the route stopped at a choice and waits
//   explorer -> route  "fork OPTION DIR"    a copy that takes OPTION and writes to DIR,
//                                           with the copy's channel as the descriptor
//   copy -> explorer   "started PID"        first on the copy's own channel
//   copy -> explorer   "ended STATUS"       last: it has written all it will and exits
//                                           with STATUS
//
// The explorer closes a paused route's channel when it wants no more copies of it.

#include <string>

namespace varnel::routechannel {

// The descriptor a route started by the explorer finds its channel on.
constexpr int kChannelFd = 3;

constexpr const char* kPaused = "paused";
constexpr const char* kFork = "fork";
constexpr const char* kStarted = "started";
constexpr const char* kEnded = "ended";

// Makes a connected pair of channel ends (closed on exec); false on failure.
bool makePair(int ends[2]);
// Sends one message, with `passFd` along when it is not -1. False when the other end is gone.
bool send(int channel, const std::string& text, int passFd = -1);
// Receives one message and the descriptor that came with it (-1 when none). Returns
// false at the end of the channel or on an error; waits when `block` is set, otherwise
// returns false with `wouldBlock` set when nothing is there yet.
bool receive(int channel, std::string& text, int& receivedFd, bool block, bool* wouldBlock = nullptr);

}  // namespace varnel::routechannel
