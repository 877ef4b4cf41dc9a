#pragma once
// A record read back from a journal file is outside input: the file may be
// damaged in a way its checksums do not show, or written by someone else.
// Before it is handed on again it must look like a record the node's queue
// reader makes: every text within the room the node's record gives it, no
// NUL inside, a priority the reader maps to, and a node and tag name that
// cannot change the server's command, where the call id (node|tag) goes in
// between double quotes with no escapes.
#include "ifix/FixMessage.h"

#include <string>

namespace journal {

// Empty when the record could have come from the node; else what is wrong
// with it ("the node name holds ')'").
std::string WhyNotANodeRecord(const CFixMessage &record);

} // namespace journal
