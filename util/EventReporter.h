#pragma once
// The events an administrator watches the program by in the system's log:
// start and end, a node or paging server missing, an alarm that did not reach
// the server. The same condition repeating is written at most once a minute,
// with how many times it happened meanwhile, so a server that stays away
// cannot flood the log.
#include "platform/SystemLog.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// The numbers are the message numbers of the program's message table
// (gui/win32/QuorvelEvents.mc): a new event gets a new number in both.
enum class ProgramEvent : unsigned
{
    Started = 1,
    Ended = 2,
    NodeNotFound = 3,
    NodeLost = 4,
    ServerNotFound = 5,
    ServerGone = 6,
    ServerCreatedAgain = 7,
    CommandNotHandedOver = 8,
    OpenCallDropped = 9,
    EventIgnored = 10,
    JournalSetAside = 11,
    JournalNotWritten = 12,
    JournalWrittenAgain = 13,
    JournalNoAccess = 14,
    UncleanEnd = 15,
    TimerNotStarted = 16,
    NodeFoundAgain = 17,
    JournalNotOurs = 18,
};

class CEventReporter
{
public:
    // clock: milliseconds, wrapping at 32 bits like the system tick count.
    CEventReporter(platform::ISystemLog &log, std::function<std::uint32_t()> clock);

    // detail completes the event's text (a status, a command); it may be empty.
    void Report(ProgramEvent event, const std::string &detail = {});
    // Writes how often a condition repeated once its minute is over; called
    // at every poll tick and before the end is reported.
    void Flush();
    // Writes every repeat count still held, whatever the time.
    void FlushAll();

    static constexpr std::uint32_t kRepeatInterval = 60 * 1000;

    // The level and text of an entry, as written.
    static platform::SystemLogLevel Level(ProgramEvent event);
    static std::string Text(ProgramEvent event, const std::string &detail);

private:
    struct Condition
    {
        std::uint32_t lastWritten = 0;
        unsigned repeats = 0; // held back since lastWritten
        std::string lastDetail;
    };
    void Write(ProgramEvent event, const std::string &text);
    void WriteRepeats(ProgramEvent event, Condition &condition);

    platform::ISystemLog &m_log;
    std::function<std::uint32_t()> m_clock;
    std::map<ProgramEvent, Condition> m_conditions;
};
