/*
 * Keeps the waiting records, commands, server acknowledgements and open calls in memory and
 * follows changes to them with entries in a file. An adding method numbers the item, queues it and
 * appends its entry; a finishing method pops the front and appends a Done mark with the same
 * number. Load must come first: it replays the entries, so that what has no mark waits again. A
 * failed write sets m_bBehind, which stops appending until Rewrite has stored the whole memory
 * state anew.
 */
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

// Keeps the number the record got when it was taken, also when Rewrite stores it again: a later
// Done mark finds its record by that number alone.
JournalEntry TakenEntry(const JournalRecord &pending)
{
    JournalEntry entry;
    entry.kind = EntryKind::Taken;
    entry.nSequence = pending.nSequence;
    entry.record = pending.record;
    return entry;
}

JournalEntry CommandEntry(const JournalCommand &command)
{
    JournalEntry entry;
    entry.kind = EntryKind::Command;
    entry.nSequence = command.nSequence;
    entry.strText = command.strText;
    entry.strCallId = command.strCallId;
    return entry;
}

JournalEntry ServerSignedEntry(const JournalServerSigned &signedCall)
{
    JournalEntry entry;
    entry.kind = EntryKind::ServerSigned;
    entry.nSequence = signedCall.nSequence;
    entry.strCallId = signedCall.strCallId;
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

// Only stores the path; the file is neither read nor opened before Load.
CAlarmJournal::CAlarmJournal(std::string path) : m_strPath(std::move(path)) { }

JournalLoadReport CAlarmJournal::Load()
{
    JournalLoadReport report;
    std::string bytes;
    // An empty path counts as a missing file, so Load goes on with empty bytes, which decode as
    // whole with no entries.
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
    report.bDenied = status == platform::DurableReadStatus::Denied;
    // Nothing was read and nothing is set aside: the journal is not damaged,
    // the user may not reach it. It goes on in memory.
    if (report.bDenied) {
        m_bDenied = true;
        m_strProblem = "no access to " + m_strPath;
        m_bBehind = true;
        return report;
    }

    const journal::DecodedJournal decoded = journal::DecodeJournal(bytes);
    // Decoding says nothing about a file whose bytes could not be read, so its verdict is replaced
    // here.
    report.condition = report.bUnreadable ? JournalCondition::Foreign : decoded.condition;
    report.nBadOffset = decoded.nFirstBadOffset;
    report.nBadBytes = report.bUnreadable ? 0 : decoded.nBadBytes;

    // Sequence numbers give the order, whatever order the entries came in.
    std::map<std::uint64_t, CFixMessage> taken;
    std::map<std::uint64_t, JournalCommand> commands;
    std::map<std::uint64_t, std::string> serverSigned;
    for (const JournalEntry &entry : decoded.entries) {
        // Done marks count here too. With Taken 7 and Done 7 in the file the next number is 8, so
        // the old mark cannot hit a new entry.
        m_nNextSequence = std::max(m_nNextSequence, entry.nSequence + 1);
        switch (entry.kind) {
        case EntryKind::Taken:
            taken.emplace(entry.nSequence, entry.record);
            break;
        case EntryKind::Command:
            commands.emplace(entry.nSequence,
                             JournalCommand{entry.nSequence, entry.strText, entry.strCallId});
            break;
        case EntryKind::ServerSigned:
            serverSigned.emplace(entry.nSequence, entry.strCallId);
            break;
        case EntryKind::Done:
            // One counter numbers all three kinds, so a number belongs to one of them and erasing
            // it from the other maps does nothing.
            taken.erase(entry.nSequence);
            commands.erase(entry.nSequence);
            serverSigned.erase(entry.nSequence);
            break;
        default:
            Apply(entry);
            break;
        }
    }
    for (auto &[sequence, record] : taken) {
        // A rejected record is not queued, so the Rewrite below leaves it out of the new file.
        const std::string why = journal::WhyNotANodeRecord(record);
        if (why.empty()) {
            // The map runs by ascending number, which puts the oldest at the front, where
            // MarkFrontDone takes it.
            m_pending.push_back({sequence, std::move(record)});
        } else if (report.nRejected++ == 0) {
            report.strFirstRejected = why;
        }
    }
    for (auto &[sequence, command] : commands) {
        if (!command.strCallId.empty())
            ++m_send2Waiting[command.strCallId];
        m_commands.push_back(std::move(command));
    }
    for (auto &[sequence, callId] : serverSigned)
        m_serverSigned.push_back({sequence, std::move(callId)});
    report.nPending = m_pending.size() + m_commands.size();
    report.nOpenCalls = m_openCalls.size();

    // A file that was not read whole stays for whoever wants to look at it;
    // what could be read goes on in a new one. The copy is on the disk
    // before the file is replaced, so a process that dies in between finds
    // the damaged file again at its next start.
    if (!report.bMissing && (report.bUnreadable || decoded.condition != JournalCondition::Whole)) {
        // A file that could not be read gives no bytes to copy, so the file itself is moved. A
        // damaged one is copied from the bytes in hand and stays in place until Rewrite replaces
        // it.
        if (report.bUnreadable) {
            std::string aside;
            if (platform::MoveFileAside(m_strPath, aside))
                report.strSetAsidePath = aside;
        } else {
            report.strSetAsidePath = KeepDamagedCopy(bytes);
        }
    }
    Rewrite();
    return report;
}

std::string CAlarmJournal::KeepDamagedCopy(const std::string &bytes)
{
    // The first free name of "<path>.damaged", "<path>.damaged.2", ...
    for (int number = 1; number < 1000; ++number) {
        const std::string candidate =
            m_strPath + ".damaged" + (number == 1 ? std::string() : "." + std::to_string(number));
        // Only the status counts, not the content. Whatever is not Missing holds the name, even a
        // file that cannot be read: with ".damaged" there, the copy goes to ".damaged.2".
        std::string ignored;
        if (platform::ReadDurableFile(candidate, ignored, 0)
            != platform::DurableReadStatus::Missing)
            continue;
        return platform::ReplaceFileDurably(candidate, bytes) ? candidate : std::string();
    }
    return {};
}

// Keeps each call in the list once, in the order opened; opening a listed call or closing an
// unlisted one changes nothing.
void CAlarmJournal::Apply(const JournalEntry &entry)
{
    const auto found = std::find(m_openCalls.begin(), m_openCalls.end(), entry.strCallId);
    if (entry.kind == EntryKind::CallOpened && found == m_openCalls.end())
        m_openCalls.push_back(entry.strCallId);
    else if (entry.kind == EntryKind::CallClosed && found != m_openCalls.end())
        m_openCalls.erase(found);
}

bool CAlarmJournal::Send2Waits(const std::string &callId) const
{
    return m_send2Waiting.count(callId) != 0;
}

// Queues the records before it writes them in one append, so a failed write costs the stored copy
// but not the records. An empty batch returns before any flush; earlier unflushed entries need
// Flush.
bool CAlarmJournal::AddTaken(const std::vector<CFixMessage> &records, bool flush)
{
    if (records.empty())
        return true;
    std::string bytes;
    for (const CFixMessage &record : records) {
        m_pending.push_back({m_nNextSequence++, record});
        bytes += journal::EncodeEntry(TakenEntry(m_pending.back()));
    }
    return AppendEntries(bytes, flush, records.size());
}

bool CAlarmJournal::Flush()
{
    return AppendEntries(std::string(), true, 0);
}

// The record leaves memory first. If its mark is not stored, the file still lists it, and a
// restart before the next Rewrite hands it on again.
bool CAlarmJournal::MarkFrontDone()
{
    if (m_pending.empty())
        return true;
    const std::uint64_t sequence = m_pending.front().nSequence;
    m_pending.pop_front();
    return MarkDone(sequence);
}

bool CAlarmJournal::AddCommand(const std::string &text, const std::string &callId)
{
    m_commands.push_back({m_nNextSequence++, text, callId});
    if (!callId.empty())
        ++m_send2Waiting[callId];
    return AppendEntries(journal::EncodeEntry(CommandEntry(m_commands.back())), false, 1);
}

bool CAlarmJournal::MarkCommandDone()
{
    if (m_commands.empty())
        return true;
    const JournalCommand &front = m_commands.front();
    const std::uint64_t sequence = front.nSequence;
    if (!front.strCallId.empty()) {
        const auto waiting = m_send2Waiting.find(front.strCallId);
        // Send2Waits only asks whether the key exists, so a count of zero must go. With two send2
        // of one call the first mark leaves 1 and the call still waits; the second removes it.
        if (waiting != m_send2Waiting.end() && --waiting->second == 0)
            m_send2Waiting.erase(waiting);
    }
    m_commands.pop_front();
    return MarkDone(sequence);
}

bool CAlarmJournal::AddServerSigned(const std::string &callId)
{
    m_serverSigned.push_back({m_nNextSequence++, callId});
    return AppendEntries(journal::EncodeEntry(ServerSignedEntry(m_serverSigned.back())), false, 1);
}

bool CAlarmJournal::MarkServerSignedDone()
{
    if (m_serverSigned.empty())
        return true;
    const std::uint64_t sequence = m_serverSigned.front().nSequence;
    m_serverSigned.pop_front();
    return MarkDone(sequence);
}

bool CAlarmJournal::MarkDone(std::uint64_t sequence)
{
    JournalEntry entry;
    entry.kind = EntryKind::Done;
    entry.nSequence = sequence;
    return AppendEntries(journal::EncodeEntry(entry), false, 1);
}

// Tests the list first so that a repeated report writes no entry; true then means there was
// nothing to store.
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

std::size_t CAlarmJournal::HeldEntries() const
{
    return m_pending.size() + m_commands.size() + m_serverSigned.size() + m_openCalls.size();
}

// The slack keeps a small journal from being rewritten over and over, the factor does so for a
// large one. With 10 entries held the limit is 2 * 10 + 1024 = 1044, so the 1045th entry in the
// file makes it due.
void CAlarmJournal::CompactIfDue()
{
    if (m_nEntriesInFile > 2 * HeldEntries() + kSlackEntries)
        Rewrite();
}

bool CAlarmJournal::CatchUp()
{
    return !m_bBehind || Rewrite();
}

bool CAlarmJournal::AppendEntries(const std::string &bytes, bool flush, std::size_t entries)
{
    if (m_strPath.empty()) {
        m_strProblem = "no journal file";
        return false;
    }
    // The file lacks what an earlier write could not store: appending to it
    // would leave a gap. It is written anew from memory, whole, by CatchUp
    // (once a tick), not by every mark: on a full disk each try costs a
    // write of the whole journal.
    if (m_bBehind)
        return false;
    // The file is closed here when the open at the end of Rewrite failed.
    if (!m_file.IsOpen() && !m_file.Open(m_strPath)) {
        m_strProblem = "cannot open " + m_strPath;
        m_bBehind = true;
        return false;
    }
    if (!m_file.Append(bytes, flush)) {
        m_strProblem = "cannot write " + m_strPath;
        m_bBehind = true;
        // Opened again at the next write: a full disk may have room again.
        m_file.Close();
        return false;
    }
    m_nEntriesInFile += entries;
    m_strProblem.clear();
    return true;
}

// Builds the whole file from memory, which closes the gaps failed writes left and drops finished
// entries. The queues must be complete when it runs: what is not in them is gone from the file
// afterwards.
bool CAlarmJournal::Rewrite()
{
    std::string bytes = journal::EncodeHeader();
    for (const JournalRecord &pending : m_pending)
        bytes += journal::EncodeEntry(TakenEntry(pending));
    for (const JournalCommand &command : m_commands)
        bytes += journal::EncodeEntry(CommandEntry(command));
    for (const JournalServerSigned &signedCall : m_serverSigned)
        bytes += journal::EncodeEntry(ServerSignedEntry(signedCall));
    for (const std::string &callId : m_openCalls)
        bytes += journal::EncodeEntry(CallEntry(EntryKind::CallOpened, callId));
    // Windows renames nothing over a file that is open.
    m_file.Close();
    if (m_strPath.empty()) {
        m_strProblem = "no journal file";
        return false;
    }
    if (!platform::ReplaceFileDurably(m_strPath, bytes)) {
        // The message Load set about missing access says more than this one and is kept.
        if (!m_bDenied)
            m_strProblem = "cannot write " + m_strPath;
        m_bBehind = true;
        return false;
    }
    ++m_nRewrites;
    // Each held item is now one entry, and no mark is left.
    m_nEntriesInFile = HeldEntries();
    m_bBehind = false;
    m_strProblem.clear();
    // Written whole; should the open fail, the next write tries again.
    (void)m_file.Open(m_strPath);
    return true;
}
