#pragma once
// What is on its way between the node and the paging server, kept in a
// journal file so that nothing is lost when the process ends at any moment:
// the records taken from the node and not yet read, the commands for the
// server (send2 and acknowledgements) not yet handed over, the server's
// acknowledgements not yet written into the node, and the open-call list.
// Each record is written as it is taken (a process that dies loses nothing
// written), and the file is flushed to the disk before the first command of
// a tick is handed on. Marks (done, call opened or closed) are appended
// without a flush: they survive the end of the process, and a power cut that
// loses one only makes a command go out twice or a call be looked at once
// more, never an alarm go missing. The file is written anew, compact, at
// every start and whenever it has grown well past what it holds.
//
// The journal works in memory when its file cannot be written; the caller
// learns so from the results and from ProblemText(). CatchUp, called once a
// poll tick, then tries to write the file anew from what memory holds.
#include "ifix/FixMessage.h"
#include "journal/JournalFormat.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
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

// A command waiting to be handed to the server.
struct JournalCommand
{
    std::uint64_t nSequence = 0;
    std::string strText;
    // The call of the send2 this is; empty for other commands.
    std::string strCallId;
};

// A call the server reported signed, waiting to be written into the node.
struct JournalServerSigned
{
    std::uint64_t nSequence = 0;
    std::string strCallId;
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
    bool bDenied = false; // the user may not read it or its folder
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

    // Records taken and not yet read, in the order taken, oldest first.
    const std::deque<JournalRecord> &Pending() const { return m_pending; }
    // Commands not yet handed over, oldest first.
    const std::deque<JournalCommand> &Commands() const { return m_commands; }
    const std::deque<JournalServerSigned> &ServerSigned() const { return m_serverSigned; }
    const std::vector<std::string> &OpenCalls() const { return m_openCalls; }
    // Whether a send2 of this call waits among the commands.
    bool Send2Waits(const std::string &callId) const;

    // Takes records, in one write; flushed when flush is set. False when
    // they could not be stored; they are kept in memory all the same.
    bool AddTaken(const std::vector<CFixMessage> &records, bool flush = true);
    // Flushes what was written to the disk.
    bool Flush();
    // The oldest pending record is done (read: its commands, if any, were
    // added before).
    bool MarkFrontDone();
    bool AddCommand(const std::string &text, const std::string &callId);
    // The oldest command is done (handed over or refused).
    bool MarkCommandDone();
    bool AddServerSigned(const std::string &callId);
    // The oldest server acknowledgement has been written into the node.
    bool MarkServerSignedDone();
    // Writes the file anew when a write failed before; true when it is up
    // to date afterwards.
    bool CatchUp();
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
    bool MarkDone(std::uint64_t sequence);
    std::size_t HeldEntries() const;
    bool Rewrite();
    void Apply(const journal::JournalEntry &entry);
    // Keeps the bytes of a damaged file under a new name before the file
    // is written anew; the name, or empty when none could be written.
    std::string KeepDamagedCopy(const std::string &bytes);

    std::string m_strPath;
    platform::DurableAppendFile m_file;
    std::deque<JournalRecord> m_pending;
    std::deque<JournalCommand> m_commands;
    std::deque<JournalServerSigned> m_serverSigned;
    // Calls with a send2 among the commands, and how many.
    std::map<std::string, std::size_t> m_send2Waiting;
    // A write failed: the file lacks what memory holds.
    bool m_bBehind = false;
    // The user may not read the journal: it is never written over.
    bool m_bDenied = false;
    std::vector<std::string> m_openCalls;
    std::uint64_t m_nNextSequence = 1;
    // Entries in the file since it was last written compact.
    std::size_t m_nEntriesInFile = 0;
    std::size_t m_nRewrites = 0;
    std::string m_strProblem;
    std::unique_ptr<platform::PrivateLock> m_pLock;
};
