#include "journal/AlarmJournal.h"

#include "journal/ReplayCheck.h"

#include <algorithm>
#include <map>
#include <utility>

using journal::EntryKind;
using journal::JournalCondition;
using journal::JournalEntry;

namespace {

// Marks beyond this many over what the file holds make it be written anew.
constexpr std::size_t kSlackEntries = 1024;

JournalEntry TakenEntry(const JournalRecord &pending)
{
    JournalEntry entry;
    entry.kind = EntryKind::Taken;
    entry.nSequence = pending.nSequence;
    entry.record = pending.record;
    return entry;
}

JournalEntry CallEntry(EntryKind kind, const std::string &callId)
{
    JournalEntry entry;
    entry.kind = kind;
    entry.strCallId = callId;
    return entry;
}

} // namespace

CAlarmJournal::CAlarmJournal(std::string path) : m_strPath(std::move(path)) { }

JournalLoadReport CAlarmJournal::Load()
{
    JournalLoadReport report;
    std::string bytes;
    const platform::DurableReadStatus status = m_strPath.empty()
        ? platform::DurableReadStatus::Missing
        : platform::ReadDurableFile(m_strPath, bytes, kMaxFileSize);
    if (status == platform::DurableReadStatus::NotOurs) {
        // Someone else's file, or a link to one: never read, never written
        // through, never moved.
        report.strNotOurs = platform::WhyFileNotOurs(m_strPath);
        if (report.strNotOurs.empty())
            report.strNotOurs = "no file of the user's own";
        m_strPath.clear();
        return report;
    }
    report.bMissing = status == platform::DurableReadStatus::Missing;
    report.bUnreadable = status == platform::DurableReadStatus::Failed;

    const journal::DecodedJournal decoded = journal::DecodeJournal(bytes);
    report.condition = report.bUnreadable ? JournalCondition::Foreign : decoded.condition;
    report.nBadOffset = decoded.nFirstBadOffset;
    report.nBadBytes = report.bUnreadable ? 0 : decoded.nBadBytes;

    // Sequence numbers give the order, whatever order the entries came in.
    std::map<std::uint64_t, CFixMessage> taken;
    for (const JournalEntry &entry : decoded.entries) {
        m_nNextSequence = std::max(m_nNextSequence, entry.nSequence + 1);
        switch (entry.kind) {
        case EntryKind::Taken:
            taken.emplace(entry.nSequence, entry.record);
            break;
        case EntryKind::Done:
            taken.erase(entry.nSequence);
            break;
        default:
            Apply(entry);
            break;
        }
    }
    for (auto &[sequence, record] : taken) {
        const std::string why = journal::WhyNotANodeRecord(record);
        if (why.empty()) {
            m_pending.push_back({sequence, std::move(record)});
        } else if (report.nRejected++ == 0) {
            report.strFirstRejected = why;
        }
    }
    report.nPending = m_pending.size();
    report.nOpenCalls = m_openCalls.size();

    // A file that was not read whole stays for whoever wants to look at it;
    // what could be read goes on in a new one.
    if (!report.bMissing && (report.bUnreadable || decoded.condition != JournalCondition::Whole)) {
        std::string aside;
        if (platform::MoveFileAside(m_strPath, aside))
            report.strSetAsidePath = aside;
    }
    Rewrite();
    return report;
}

void CAlarmJournal::Apply(const JournalEntry &entry)
{
    const auto found = std::find(m_openCalls.begin(), m_openCalls.end(), entry.strCallId);
    if (entry.kind == EntryKind::CallOpened && found == m_openCalls.end())
        m_openCalls.push_back(entry.strCallId);
    else if (entry.kind == EntryKind::CallClosed && found != m_openCalls.end())
        m_openCalls.erase(found);
}

bool CAlarmJournal::AddTaken(const std::vector<CFixMessage> &records)
{
    if (records.empty())
        return true;
    std::string bytes;
    for (const CFixMessage &record : records) {
        m_pending.push_back({m_nNextSequence++, record});
        bytes += journal::EncodeEntry(TakenEntry(m_pending.back()));
    }
    return AppendEntries(bytes, true, records.size());
}

bool CAlarmJournal::MarkFrontDone()
{
    if (m_pending.empty())
        return true;
    JournalEntry entry;
    entry.kind = EntryKind::Done;
    entry.nSequence = m_pending.front().nSequence;
    m_pending.pop_front();
    return AppendEntries(journal::EncodeEntry(entry), false, 1);
}

bool CAlarmJournal::CallOpened(const std::string &callId)
{
    if (std::find(m_openCalls.begin(), m_openCalls.end(), callId) != m_openCalls.end())
        return true;
    const JournalEntry entry = CallEntry(EntryKind::CallOpened, callId);
    Apply(entry);
    return AppendEntries(journal::EncodeEntry(entry), false, 1);
}

bool CAlarmJournal::CallClosed(const std::string &callId)
{
    if (std::find(m_openCalls.begin(), m_openCalls.end(), callId) == m_openCalls.end())
        return true;
    const JournalEntry entry = CallEntry(EntryKind::CallClosed, callId);
    Apply(entry);
    return AppendEntries(journal::EncodeEntry(entry), false, 1);
}

void CAlarmJournal::CompactIfDue()
{
    if (m_nEntriesInFile > 2 * (m_pending.size() + m_openCalls.size()) + kSlackEntries)
        Rewrite();
}

bool CAlarmJournal::AppendEntries(const std::string &bytes, bool flush, std::size_t entries)
{
    if (m_strPath.empty()) {
        m_strProblem = "no journal file";
        return false;
    }
    if (!m_file.IsOpen() && !m_file.Open(m_strPath)) {
        m_strProblem = "cannot open " + m_strPath;
        return false;
    }
    if (!m_file.Append(bytes, flush)) {
        m_strProblem = "cannot write " + m_strPath;
        // Opened again at the next write: a full disk may have room again.
        m_file.Close();
        return false;
    }
    m_nEntriesInFile += entries;
    m_strProblem.clear();
    return true;
}

bool CAlarmJournal::Rewrite()
{
    std::string bytes = journal::EncodeHeader();
    for (const JournalRecord &pending : m_pending)
        bytes += journal::EncodeEntry(TakenEntry(pending));
    for (const std::string &callId : m_openCalls)
        bytes += journal::EncodeEntry(CallEntry(EntryKind::CallOpened, callId));
    // Windows renames nothing over a file that is open.
    m_file.Close();
    if (m_strPath.empty()) {
        m_strProblem = "no journal file";
        return false;
    }
    if (!platform::ReplaceFileDurably(m_strPath, bytes)) {
        m_strProblem = "cannot write " + m_strPath;
        return false;
    }
    ++m_nRewrites;
    m_nEntriesInFile = m_pending.size() + m_openCalls.size();
    m_strProblem.clear();
    return m_file.Open(m_strPath);
}
