#include "util/EventReporter.h"

#include <utility>

CEventReporter::CEventReporter(platform::ISystemLog &log, std::function<std::uint32_t()> clock)
    : m_log(log)
    , m_clock(std::move(clock))
{
}

platform::SystemLogLevel CEventReporter::Level(ProgramEvent event)
{
    switch (event) {
    case ProgramEvent::Started:
    case ProgramEvent::Ended:
    case ProgramEvent::ServerCreatedAgain:
    case ProgramEvent::JournalWrittenAgain:
    case ProgramEvent::NodeFoundAgain:
        return platform::SystemLogLevel::Information;
    case ProgramEvent::CommandNotHandedOver:
    case ProgramEvent::JournalNotWritten:
    case ProgramEvent::JournalNoAccess:
    case ProgramEvent::TimerNotStarted:
        return platform::SystemLogLevel::Error;
    case ProgramEvent::NodeNotFound:
    case ProgramEvent::NodeLost:
    case ProgramEvent::ServerNotFound:
    case ProgramEvent::ServerGone:
    case ProgramEvent::OpenCallDropped:
    case ProgramEvent::EventIgnored:
    case ProgramEvent::JournalSetAside:
    case ProgramEvent::UncleanEnd:
    case ProgramEvent::JournalNotOurs:
        break;
    }
    return platform::SystemLogLevel::Warning;
}

std::string CEventReporter::Text(ProgramEvent event, const std::string &detail)
{
    std::string text;
    switch (event) {
    case ProgramEvent::Started:
        text = "Quorvel started";
        break;
    case ProgramEvent::Ended:
        text = "Quorvel ended";
        break;
    case ProgramEvent::NodeNotFound:
        text = "SCADA node not found";
        break;
    case ProgramEvent::NodeLost:
        text = "SCADA node lost: reading the alarm queue failed";
        break;
    case ProgramEvent::ServerNotFound:
        text = "Paging server not found";
        break;
    case ProgramEvent::ServerGone:
        text = "Paging server gone";
        break;
    case ProgramEvent::ServerCreatedAgain:
        text = "Paging server created again";
        break;
    case ProgramEvent::CommandNotHandedOver:
        text = "Command not handed over to the paging server";
        break;
    case ProgramEvent::OpenCallDropped:
        text = "Open call dropped";
        break;
    case ProgramEvent::EventIgnored:
        text = "Event of the paging server ignored";
        break;
    case ProgramEvent::JournalSetAside:
        text = "Alarm journal damaged and set aside";
        break;
    case ProgramEvent::JournalNotWritten:
        text = "Alarm journal not written: taken alarms are kept in memory only";
        break;
    case ProgramEvent::JournalWrittenAgain:
        text = "Alarm journal written again, with what was kept in memory";
        break;
    case ProgramEvent::JournalNoAccess:
        text = "Alarm journal not readable: no access to its folder";
        break;
    case ProgramEvent::UncleanEnd:
        text = "Quorvel did not end cleanly last time";
        break;
    case ProgramEvent::TimerNotStarted:
        text = "Poll timer could not be started";
        break;
    case ProgramEvent::NodeFoundAgain:
        text = "SCADA node found";
        break;
    case ProgramEvent::JournalNotOurs:
        text = "Alarm journal not used";
        break;
    }
    if (!detail.empty())
        text += ": " + detail;
    return text;
}

// Conditions are kept by event alone, so a report with another detail still counts as a repeat.
// Reports at 0, 10000 and 20000 ms write one entry and leave repeats at 2.
void CEventReporter::Report(ProgramEvent event, const std::string &detail)
{
    const std::uint32_t now = m_clock();
    const auto found = m_conditions.find(event);
    if (found != m_conditions.end()) {
        Condition &condition = found->second;
        // Unsigned 32-bit differences stay right across the clock's wrap.
        if (now - condition.lastWritten < kRepeatInterval) {
            ++condition.repeats;
            condition.lastDetail = detail;
            return;
        }
        // The held count goes out before the new entry, which keeps the log in order and lets the
        // new interval start with no repeats.
        WriteRepeats(event, condition);
    }
    Condition &condition = m_conditions[event];
    condition.lastWritten = now;
    Write(event, Text(event, detail));
}

void CEventReporter::WriteRepeats(ProgramEvent event, Condition &condition)
{
    if (condition.repeats == 0)
        return;
    Write(event,
          Text(event, condition.lastDetail) + " (" + std::to_string(condition.repeats)
              + (condition.repeats == 1 ? " time" : " times")
              + " more within a minute, the last shown)");
    condition.repeats = 0;
    condition.lastDetail.clear();
}

void CEventReporter::Flush()
{
    const std::uint32_t now = m_clock();
    for (auto &[event, condition] : m_conditions) {
        // An interval without repeats is not restarted, so the next report after it is written at
        // once.
        if (condition.repeats == 0 || now - condition.lastWritten < kRepeatInterval)
            continue;
        WriteRepeats(event, condition);
        // The summary starts a new interval: after a flush at 60000 ms, a report at 70000 ms is
        // held back.
        condition.lastWritten = now;
    }
}

// lastWritten stays unchanged, so later reports within the interval are still held back and need
// another flush.
void CEventReporter::FlushAll()
{
    for (auto &[event, condition] : m_conditions)
        WriteRepeats(event, condition);
}

// An entry that cannot be written is let go: the program goes on, and the
// trace and status line still say what happened.
void CEventReporter::Write(ProgramEvent event, const std::string &text)
{
    m_log.Write(Level(event), static_cast<unsigned>(event), text);
}
