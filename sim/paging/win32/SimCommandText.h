#pragma once
// The commands and the calls both simulators share, and the log's escaping:
// plain C++, UTF-8 texts.
#include "sim/paging/shared/SimCallBook.h"
#include "sim/paging/shared/SimCommandGrammar.h"

#include <string>

// The commands themselves: the grammar both simulators share.
using SimCommandKind = simcore::CommandKind;
using SimCommand = simcore::Command;

inline SimCommand ParseSimCommand(const std::string &text) { return simcore::ParseCommand(text); }

// Control characters shown escaped, so that every report stays on its line.
std::string EscapeForLog(const std::string &utf8);
