#include "platform/SystemLog.h"

#include "platform/LogText.h"

#include <windows.h>

namespace platform {

namespace {

WORD EventType(SystemLogLevel level)
{
    switch (level) {
    case SystemLogLevel::Error:
        return EVENTLOG_ERROR_TYPE;
    case SystemLogLevel::Warning:
        return EVENTLOG_WARNING_TYPE;
    case SystemLogLevel::Information:
        break;
    }
    return EVENTLOG_INFORMATION_TYPE;
}

} // namespace

// The source is registered by the installer; an unregistered one still
// writes, the Event Viewer then only lacks the message texts.
CSystemLog::CSystemLog() : m_handle(RegisterEventSourceA(nullptr, "Quorvel")) { }

CSystemLog::~CSystemLog()
{
    if (m_handle != nullptr)
        DeregisterEventSource(static_cast<HANDLE>(m_handle));
}

bool CSystemLog::Write(SystemLogLevel level, unsigned eventId, const std::string &text)
{
    if (m_handle == nullptr)
        return false;
    // Every message of the table is "%1": the program formats the whole text.
    // A text from the node must not read as more of the program's lines.
    const std::string escaped = EscapeControlCharacters(text);
    const char *strings[] = {escaped.c_str()};
    return ReportEventA(static_cast<HANDLE>(m_handle), EventType(level), 0, eventId, nullptr, 1, 0,
                        strings, nullptr)
        != FALSE;
}

} // namespace platform
