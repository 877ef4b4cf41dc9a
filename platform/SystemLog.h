#pragma once
// The system's log, where administrators and their monitoring tools look for
// programs that fail: syslog(3) under the ident "quorvel" on Linux, the
// Application event log under the source "Quorvel" on Windows.
#include <string>

namespace platform {

enum class SystemLogLevel
{
    Information,
    Warning,
    Error,
};

class ISystemLog
{
public:
    virtual ~ISystemLog() = default;
    // eventId: the number of the event in the program's message table (the
    // Event Viewer shows the text through it). False when the entry could not
    // be written; the caller goes on without it.
    virtual bool Write(SystemLogLevel level, unsigned eventId, const std::string &text) = 0;
};

class CSystemLog : public ISystemLog
{
public:
    CSystemLog();
    ~CSystemLog() override;
    CSystemLog(const CSystemLog &) = delete;
    CSystemLog &operator=(const CSystemLog &) = delete;

    bool Write(SystemLogLevel level, unsigned eventId, const std::string &text) override;

private:
    // The event source (Windows); the POSIX log needs none.
    [[maybe_unused]] void *m_handle = nullptr;
};

} // namespace platform
