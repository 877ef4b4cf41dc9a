#include "platform/SystemLog.h"

#include "platform/LogText.h"

#include <syslog.h>

namespace platform {

namespace {

int Priority(SystemLogLevel level)
{
    switch (level) {
    case SystemLogLevel::Error:
        return LOG_ERR;
    case SystemLogLevel::Warning:
        return LOG_WARNING;
    case SystemLogLevel::Information:
        break;
    }
    return LOG_INFO;
}

} // namespace

// LOG_NDELAY is left out: the socket is opened at the first entry, so a
// system without a log daemon costs nothing until something is written.
CSystemLog::CSystemLog()
{
    openlog("quorvel", LOG_PID, LOG_USER);
}

CSystemLog::~CSystemLog()
{
    closelog();
}

bool CSystemLog::Write(SystemLogLevel level, unsigned, const std::string &text)
{
    // syslog(3) drops an entry it cannot deliver and says nothing. A text
    // from the node must not start an entry of its own in the log.
    syslog(Priority(level), "%s", EscapeControlCharacters(text).c_str());
    return true;
}

} // namespace platform
