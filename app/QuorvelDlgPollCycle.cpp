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
    RunStartSignStep();
    // What the last run took and did not hand over goes before the first read.
    if (!m_bReplayAnnounced)
        HandOverRecords(CFixMessageArray());
    CFixMessageArray messages;
    bool readFailed = false;
    for (int count = 0; count < kReadsPerTick; ++count) {
        // After a close request nothing more is taken from the queue; what
        // was taken is still forwarded.
        if (m_bClosing || BacklogFull(messages.GetSize()))
            break;
        if (!m_node.ReadAlarmQueue(messages)) {
            readFailed = true;
            break;
        }
    }
    NoteQueueReadStatus(readFailed ? m_node.GetLastFixStatus() : 0);
    // The result reported is that of the tick's last operation on the node:
    // the read that ended it, else the forwarding of the last record.
    int code = readFailed ? m_node.GetLastFixStatus() : 0;
    std::string text = code == 0 || code == kQueueEmpty ? std::string() : m_node.GetFixStatusText();

    // The whole tick's records are stored before the first is handed on.
    HandOverRecords(messages);

    if (!readFailed) {
        code = m_node.GetLastFixStatus();
        if (code != 0 && code != kQueueEmpty)
            text = m_node.GetFixStatusText();
    }
    if (code == 0 || code == kQueueEmpty)
        return;
    if (m_bDiagnose)
        WriteDiagnosticLines({"FIX: RESULT " + std::to_string(code) + ": " + text + "\n"});
    SetStatusText(text);
    ReportProgramEvent(ProgramEvent::NodeLost, "RESULT " + std::to_string(code) + ": " + text);
}
