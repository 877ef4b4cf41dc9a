#pragma once
// The records taken from the node that are not yet done, and the open-call
// list, kept in a journal file so that neither is lost when the process ends
// at any moment. The records of one poll tick go to the disk in one flushed
// write before the first of them is handed on. Marks (done, call opened or
// closed) are appended without a flush: they survive the end of the process,
// and a power cut that loses one only makes a record go out twice or a call
// be looked at once more, never an alarm go missing. The file is written
// anew, compact, at every start and whenever it has grown well past what it
// holds.
//
// The journal works in memory when its file cannot be written; the caller
// learns so from the results and from ProblemText().
#include "ifix/FixMessage.h"
#include "journal/JournalFormat.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/DurableFile.h"
#include "platform/PrivateFolder.h"

struct JournalRecord
{
    std::uint64_t nSequence = 0;
    CFixMessage record;
};

// What a start found in the journal file.
struct JournalLoadReport
{
    journal::JournalCondition condition = journal::JournalCondition::Whole;
    bool bMissing = false; // no file: the first start
    bool bUnreadable = false; // there, but it could not be read
    // There, but no file of the user's own (a link, a pipe, another's file):
    // neither read nor written, nor set aside.
    std::string strNotOurs;
    std::string strSetAsidePath; // where a damaged file went; empty when it stayed
    std::size_t nBadOffset = 0;
    std::size_t nBadBytes = 0;
    std::size_t nPending = 0; // records to hand on first
    std::size_t nOpenCalls = 0;
    // Records read back that no node could have sent: not handed on.
    std::size_t nRejected = 0;
    std::string strFirstRejected; // what was wrong with the first of them
    // A take-over that did not end with the other file removed: why.
    std::string strTakeOverProblem;
};

class CAlarmJournal
{
public:
    // A journal larger than this is not read as one (no program run writes
    // it: the backlog stays far below).
    static constexpr std::size_t kMaxFileSize = std::size_t{256} << 20;

    // An empty path: the journal works in memory only.
    explicit CAlarmJournal(std::string path);

    // Reads the file, sets a damaged one aside (keeping what it could read)
    // and writes the journal anew. Call once, before anything else.
    JournalLoadReport Load();

    // Adds the waiting records and open calls of another journal of the
    // user's (a copy that is gone, or one an earlier version left) behind
    // this one's, stores them, and removes the other file. Read as Load
    // reads; a file that is not the user's own is left alone.
    JournalLoadReport TakeOver(const std::string &otherPath);

    // Keeps the lock that tells other copies this journal is in use, for as
    // long as the journal lives.
    void HoldLock(std::unique_ptr<platform::PrivateLock> lock) { m_pLock = std::move(lock); }

    // Records in the order taken, oldest first.
    const std::deque<JournalRecord> &Pending() const { return m_pending; }
    const std::vector<std::string> &OpenCalls() const { return m_openCalls; }

    // Takes the records of one tick, in one flushed write. False when they
    // could not be stored; they are kept in memory all the same.
    bool AddTaken(const std::vector<CFixMessage> &records);
    // The oldest pending record is done (handed over, refused or dropped).
    bool MarkFrontDone();
    bool CallOpened(const std::string &callId);
    bool CallClosed(const std::string &callId);
    // Writes the file anew when marks have made it much larger than what it
    // holds.
    void CompactIfDue();

    const std::string &Path() const { return m_strPath; }
    // Set when the last write failed; what failed.
    const std::string &ProblemText() const { return m_strProblem; }
    // How often the file was written compact.
    std::size_t Rewrites() const { return m_nRewrites; }

private:
    bool AppendEntries(const std::string &bytes, bool flush, std::size_t entries);
    bool Rewrite();
    void Apply(const journal::JournalEntry &entry);

    std::string m_strPath;
    platform::DurableAppendFile m_file;
    std::deque<JournalRecord> m_pending;
    std::vector<std::string> m_openCalls;
    std::uint64_t m_nNextSequence = 1;
    // Entries in the file since it was last written compact.
    std::size_t m_nEntriesInFile = 0;
    std::size_t m_nRewrites = 0;
    std::string m_strProblem;
    std::unique_ptr<platform::PrivateLock> m_pLock;
};
