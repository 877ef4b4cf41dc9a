// Taking over another journal of the user's: the waiting records, commands
// and server acknowledgements of a copy
// that is gone go on behind this copy's own, so that none waits for a copy
// that may never start again, and none is handed on by two copies.
#include "journal/AlarmJournal.h"

#include <algorithm>

JournalLoadReport CAlarmJournal::TakeOver(const std::string &otherPath)
{
    CAlarmJournal other(otherPath);
    JournalLoadReport report = other.Load();
    if (!report.strNotOurs.empty())
        return report;
    for (const JournalRecord &pending : other.Pending())
        m_pending.push_back({m_nNextSequence++, pending.record});
    for (const JournalCommand &command : other.Commands()) {
        if (!command.strCallId.empty())
            ++m_send2Waiting[command.strCallId];
        m_commands.push_back({m_nNextSequence++, command.strText, command.strCallId});
    }
    for (const JournalServerSigned &signedCall : other.ServerSigned())
        m_serverSigned.push_back({m_nNextSequence++, signedCall.strCallId});
    for (const std::string &callId : other.OpenCalls()) {
        if (std::find(m_openCalls.begin(), m_openCalls.end(), callId) == m_openCalls.end())
            m_openCalls.push_back(callId);
    }
    // The other file goes only once its records are stored here: a crash in
    // between makes them go out twice, never not at all.
    other.m_file.Close();
    if (!Rewrite())
        report.strTakeOverProblem = "its records could not be stored in " + m_strPath;
    else if (!platform::RemoveDurableFile(other.Path()))
        report.strTakeOverProblem = "it could not be removed after it was taken over";
    return report;
}
