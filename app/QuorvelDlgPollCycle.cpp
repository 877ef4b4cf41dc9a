// The poll cycle: a start delay counted down in the status line, the search
// for the node, then one poll of the alarm user queue a second.
#include "app/QuorvelDlg.h"

#include "forwarding/NodeAccess.h"
#include "resources/ResourceIds.h"
#include "util/TextHelpers.h"

namespace {

constexpr unsigned kSecond = 1000;
constexpr int kReadsPerTick = 10;
// The read status of an empty queue; an idle queue must not touch the status line.
constexpr int kQueueEmpty = 6510;

} // namespace

void CQuorvelDlg::StartTimer(int id, unsigned milliseconds)
{
    m_nTimerWantedPeriod = milliseconds;
    m_nTimer = m_pHost->SetTimer(id, milliseconds);
    if (m_nTimer == 0)
        ReportTimerNotStarted(id);
}

void CQuorvelDlg::OnTimer(int id)
{
    // No timer is meant to run: the message is stale.
    if (m_nTimer == 0)
        return;
    // Stopped before any work, so a tick delivered while this one works is
    // ignored; the one new timer starts when the work is done.
    m_pHost->KillTimer(m_nTimer);
    m_nTimer = 0;
    NotifyAlive();

    if (id == kStartTimer) {
        if (m_nStartDelay > 0) {
            SetStatusText(FormatResourceString(IDS_START_COUNTDOWN, m_nStartDelay));
            --m_nStartDelay;
            StartTimer(kStartTimer, kSecond);
            return;
        }
        SearchForNode();
        return;
    }

    m_bServerCreatedThisTick = false;
    if (CEventReporter *reporter = EventReporter())
        reporter->Flush();
    RetryServerIfDue();
    PollAlarmQueue();
    if (NodeGone()) {
        LoseNode();
        return;
    }
    StartTimer(kPollTimer, kSecond);
}

void CQuorvelDlg::PollAlarmQueue()
{
    m_bPolling = true;
    // What the server signed before the node was there goes in first.
    WriteServerAcknowledgements();
    // What the last run took and did not read goes before the first read.
    if (!m_bReplayAnnounced) {
        if (!m_strJournalStatus.empty())
            SetStatusText(m_strJournalStatus);
        ReadRestoredRecords();
    }
    const bool firstTick = !m_bHandedOverOnce;
    m_bHandedOverOnce = true;
    // Acknowledgements given in the node reach the server without waiting
    // for the next alarm.
    SweepOpenCalls();
    CFixMessageArray messages;
    bool readFailed = false;
    for (int count = 0; count < kReadsPerTick; ++count) {
        // After a close request nothing more is taken from the queue.
        if (m_bClosing || BacklogFull())
            break;
        const int before = messages.GetSize();
        if (!m_node.ReadAlarmQueue(messages)) {
            readFailed = true;
            break;
        }
        // Journaled as taken, then read: its commands wait for the hand-over.
        TakeRecords(messages, before);
    }
    NoteQueueReadStatus(readFailed ? m_node.GetLastFixStatus() : 0);
    // The result reported is that of the tick's last operation on the node:
    // the read that ended it, else the reading of the last record.
    const int code = m_node.GetLastFixStatus();
    const std::string text =
        code == 0 || code == kQueueEmpty ? std::string() : m_node.GetFixStatusText();

    HandOverCommands(messages.GetSize() > 0 || firstTick);

    if (code == 0 || code == kQueueEmpty)
        return;
    if (m_bDiagnose)
        WriteDiagnosticLines({"FIX: RESULT " + std::to_string(code) + ": " + text + "\n"});
    SetStatusText(text);
    ReportProgramEvent(ProgramEvent::NodeLost, "RESULT " + std::to_string(code) + ": " + text);
}
