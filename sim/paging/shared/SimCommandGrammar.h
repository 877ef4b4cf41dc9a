#pragma once
// The grammar of the commands the paging server accepts, shared by both
// simulators: plain C++ on UTF-8 texts.
#include <cstdint>
#include <string>

namespace simcore {

enum class CommandKind
{
    Send2,
    SignCid,
    AbortCid,
    Exit,
    Invalid,
};

struct Command
{
    CommandKind kind = CommandKind::Invalid;
    // send2: its seven arguments.
    std::string strArea;
    std::string strText;
    std::string strThird;
    std::int64_t nPriority = 0;
    std::string strSender;
    std::string strCallId;  // also the argument of SignCid and AbortCid
    std::string strLast;
    std::string strError;   // Invalid: why
};

// Texts are inserted into the commands without escaping, so a message text
// may itself hold "," and quotes: the fixed arguments around it decide.
Command ParseCommand(const std::string &text);

} // namespace simcore
