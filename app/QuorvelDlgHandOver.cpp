// The way of a record from the node to the paging server. Each record is
// journaled as it is taken and read at once: its diagnostic lines, the
// filters and the sign step run once, and what it makes for the server (its
// send2, the acknowledgements the sign step found) waits in the journal in
// order. The end of the tick hands the waiting commands over, oldest first,
// up to the first that does not go, within a count and a time. A command not
// sent waits; one that may have run without an answer waits too and goes
// out again (the server may see it twice, never not at all). Acknowledgements
// from the server that find no node yet wait in the journal as well.
#include "app/QuorvelDlg.h"

#include "forwarding/NodeAccess.h"

#include <chrono>
#include <vector>

std::uint64_t CQuorvelDlg::NowMs() const
{
    if (m_clockMs)
        return m_clockMs();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

bool CQuorvelDlg::SendServerCommand(const std::string &text)
{
    Journal().AddCommand(text, std::string());
    return true;
}

bool CQuorvelDlg::SendAlarmCommand(const std::string &text, const std::string &callId)
{
    Journal().AddCommand(text, callId);
    return true;
}

bool CQuorvelDlg::MaySignCall(const std::string &callId) const
{
    // A SignCid before its send2 would reach a server that knows no such
    // call, and the call would then stay open there.
    return !m_pJournal || !m_pJournal->Send2Waits(callId);
}

bool CQuorvelDlg::HoldServerAcknowledgement(const std::string &callId)
{
    // Before the node is found nothing can be written into it; behind
    // acknowledgements that wait, a new one waits too, in order.
    CAlarmJournal &journal = Journal();
    if (m_bPolling && journal.ServerSigned().empty())
        return false;
    journal.AddServerSigned(callId);
    WriteDiagnosticLines({"FIX: Call " + callId
                          + " signed at the server is written into the node once it is found\n"});
    return true;
}

void CQuorvelDlg::WriteServerAcknowledgements()
{
    CAlarmJournal &journal = Journal();
    while (!journal.ServerSigned().empty()) {
        const std::string callId = journal.ServerSigned().front().strCallId;
        AcknowledgeInNode(callId);
        journal.MarkServerSignedDone();
    }
}

void CQuorvelDlg::TakeRecords(const CFixMessageArray &messages, int first)
{
    if (first >= messages.GetSize())
        return;
    std::vector<CFixMessage> records;
    records.reserve(static_cast<std::size_t>(messages.GetSize() - first));
    for (int index = first; index < messages.GetSize(); ++index)
        records.push_back(messages[index]);
    CAlarmJournal &journal = Journal();
    // Written before the next take, flushed before the first hand-over.
    journal.AddTaken(records, false);
    for (std::size_t index = 0; index < records.size(); ++index) {
        // A copy: the filter may trim a text of the record.
        CFixMessage record = journal.Pending().front().record;
        ForwardFixMessage(record);
        journal.MarkFrontDone();
    }
}

void CQuorvelDlg::ReadRestoredRecords()
{
    m_bReplayAnnounced = true;
    if (m_nReplayedAtStart > 0)
        WriteDiagnosticLines({"JOURNAL: " + std::to_string(m_nReplayedAtStart)
                              + " records of the last run not handed over yet are replayed "
                                "first\n"});
    CAlarmJournal &journal = Journal();
    while (!journal.Pending().empty()) {
        CFixMessage record = journal.Pending().front().record;
        ForwardFixMessage(record);
        journal.MarkFrontDone();
    }
}

void CQuorvelDlg::SweepOpenCalls()
{
    if (!SignFixToNorv || m_OpenCallIds.empty() || m_bClosing)
        return;
    const std::uint64_t start = NowMs();
    SweepFixAcknowledgements(kSweepReadsPerTick,
                             [this, start] { return NowMs() - start >= kSweepMsPerTick; });
}

void CQuorvelDlg::HandOverCommands(bool tookRecords)
{
    CAlarmJournal &journal = Journal();
    // Without a server, waiting commands are not tried at every tick: the
    // server is looked for every few ticks, and at once when new records
    // come. A long backlog drains over several ticks.
    if (!journal.Commands().empty() && (m_pServer || tookRecords)) {
        // What this tick took is on the disk before anything goes on.
        journal.Flush();
        const std::uint64_t start = NowMs();
        for (std::size_t handed = 0; handed < kHandOversPerTick && !journal.Commands().empty();
             ++handed) {
            // The time limit holds after a close request as well: what
            // waits beyond it is kept for the next start.
            if (handed > 0 && NowMs() - start >= kHandOverMsPerTick)
                break;
            const std::string text = journal.Commands().front().strText;
            const HandOver result = m_bFrontRanOut ? HandOverFrontAgain(text) : HandToServer(text);
            if (result == HandOver::MayHaveRun)
                m_bFrontRanOut = true;
            if (result != HandOver::Taken && result != HandOver::Refused)
                break;
            m_bFrontRanOut = false;
            m_bFrontHeldBackReported = false;
            m_strHandOverProblem.clear();
            journal.MarkCommandDone();
        }
    }
    journal.CompactIfDue();
    journal.CatchUp();
    ReportJournalProblem();
    ReportWaitingRecords();
}

CQuorvelDlg::HandOver CQuorvelDlg::HandOverFrontAgain(const std::string &text)
{
    if (!m_pServer)
        return HandToServer(text);
    switch (m_pServer->LastRunOutCommand()) {
    case LateAnswer::Awaited:
        return HandOver::NotSent;
    case LateAnswer::Taken:
        WriteServerLine("NORV: the server answered late and so took it: " + text + "\n");
        return HandOver::Taken;
    case LateAnswer::Unknown:
        break;
    }
    WriteServerLine("NORV: sent again, the server may have it already: " + text + "\n");
    return HandToServer(text);
}
