// Looking for the node: after the start delay, and again at a bounded
// interval for as long as it is not there, so that a node whose runtime
// starts after the program (an autostart at logon) or that is restarted
// while the program runs is found without anyone starting the program anew.
// A node that goes away while it is polled is let go and looked for again;
// the records already taken stay in the journal meanwhile.
#include "app/QuorvelDlg.h"

#include "forwarding/NodeAccess.h"
#include "resources/ResourceIds.h"
#include "util/TextHelpers.h"

#include <algorithm>

namespace {

constexpr unsigned kSecond = 1000;
// The statuses with which every call fails once the node's runtime has
// stopped: its database is no longer there. Any other failure (a queue that
// is not there, a busy database) leaves the node loaded.
constexpr int kNodeGoneStatuses[] = {1106};
// Poll ticks in a row that must fail so before the node counts as gone: a
// runtime that restarts within them is not let go.
constexpr int kNodeGoneTicks = 3;
// Tries of a timer that could not be started before the failure is shown.
constexpr int kTimerTries = 3;

bool IsNodeGoneStatus(int status)
{
    return std::find(std::begin(kNodeGoneStatuses), std::end(kNodeGoneStatuses), status)
        != std::end(kNodeGoneStatuses);
}

} // namespace

void CQuorvelDlg::SearchForNode()
{
    if (m_nTicksUntilSearch > 0) {
        --m_nTicksUntilSearch;
        StartTimer(kStartTimer, kSecond);
        return;
    }
    if (m_node.LoadFixLibraries()) {
        // After a loss the status line keeps saying what went wrong until
        // the node answers again.
        if (!m_bNodeMissingReported)
            SetStatusText(m_node.GetFixVersionText());
        // The queue shown in the window is the one read. The reader can
        // only tell a named from a numbered queue once the kind of node is
        // known, so the name is handed over here and not at set-up.
        m_node.SetAlarmQueue(QueueName);
        m_nNodeGoneTicks = 0;
        StartTimer(kPollTimer, kSecond);
        return;
    }
    m_nTicksUntilSearch = std::max(m_nNodeSearchSeconds, 1) - 1;
    StartTimer(kStartTimer, kSecond);
    if (m_bNotFoundReported)
        return;
    m_bNotFoundReported = true;
    // Written whatever the diagnostics switch says, once until the node is
    // found: which library is missing or cannot be loaded, and why. After a
    // loss the trace has said already that the node is looked for.
    const std::string failure = m_node.GetFixLoadFailure();
    const std::string failureLine = "FIX: " + failure + "\n";
    if (failure.empty()) {
        if (!m_bNodeMissingReported)
            WriteDiagnosticLines({SearchIntervalLine()});
    } else if (m_bNodeMissingReported)
        WriteDiagnosticLines({failureLine});
    else
        WriteDiagnosticLines({failureLine, SearchIntervalLine()});
    m_bNodeMissingReported = true;
    SetStatusText(FormatResourceString(IDS_FIX_NOT_FOUND));
    ReportProgramEvent(ProgramEvent::NodeNotFound, failure);
}

std::string CQuorvelDlg::SearchIntervalLine() const
{
    return "FIX: looking for the node again every "
        + std::to_string(std::max(m_nNodeSearchSeconds, 1)) + " s\n";
}

void CQuorvelDlg::NoteQueueReadStatus(int status)
{
    if (m_bClosing)
        return;
    if (IsNodeGoneStatus(status)) {
        ++m_nNodeGoneTicks;
        m_nNodeGoneStatus = status;
        return;
    }
    m_nNodeGoneTicks = 0;
    if (!m_bNodeMissingReported)
        return;
    // The node answers again: the search is over.
    m_bNodeMissingReported = false;
    m_bNotFoundReported = false;
    const std::string version = m_node.GetFixVersionText();
    WriteDiagnosticLines({"FIX: the node answers: " + version + "\n"});
    if (status == 0 || status == 6510)
        SetStatusText(version);
    ReportProgramEvent(ProgramEvent::NodeFoundAgain, version);
}

bool CQuorvelDlg::NodeGone() const
{
    // A node found again after a loss that still fails is let go at once.
    return m_nNodeGoneTicks >= (m_bNodeMissingReported ? 1 : kNodeGoneTicks);
}

void CQuorvelDlg::LoseNode()
{
    m_nNodeGoneTicks = 0;
    m_node.UnloadFixLibraries();
    m_nTicksUntilSearch = std::max(m_nNodeSearchSeconds, 1) - 1;
    StartTimer(kStartTimer, kSecond);
    if (m_bNodeMissingReported)
        return;
    m_bNodeMissingReported = true;
    // The status line keeps the text of the failing read.
    WriteDiagnosticLines({"FIX: the node is gone (RESULT " + std::to_string(m_nNodeGoneStatus)
                              + "); its libraries are let go\n",
                          SearchIntervalLine()});
    ReportProgramEvent(ProgramEvent::NodeLost,
                       "RESULT " + std::to_string(m_nNodeGoneStatus)
                           + ": the libraries are let go and the node is looked for again");
}

void CQuorvelDlg::ReportTimerNotStarted(int id)
{
    // The system may refuse a timer for a moment (out of resources); without
    // one nothing would ever tick again, so it is tried again now and, should
    // that fail too, at the next call the window gets.
    // The window is gone: no timer is wanted any more.
    if (m_bDestroyed)
        return;
    for (int attempt = 1; attempt < kTimerTries && m_nTimer == 0; ++attempt)
        m_nTimer = m_pHost->SetTimer(id, m_nTimerWantedPeriod);
    if (m_nTimer != 0) {
        m_nTimerWanted = 0;
        return;
    }
    m_nTimerWanted = id;
    if (m_bTimerFailureReported)
        return;
    m_bTimerFailureReported = true;
    WriteDiagnosticLines({"TIMER: timer " + std::to_string(id)
                          + " could not be started; polling waits until it can be\n"});
    SetStatusText("Zeitgeber nicht gestartet - keine Abfrage");
    ReportProgramEvent(ProgramEvent::TimerNotStarted, "timer " + std::to_string(id));
}

void CQuorvelDlg::RetryWantedTimer()
{
    if (m_nTimerWanted == 0 || m_nTimer != 0)
        return;
    m_nTimer = m_pHost->SetTimer(m_nTimerWanted, m_nTimerWantedPeriod);
    if (m_nTimer == 0)
        return;
    m_nTimerWanted = 0;
    m_bTimerFailureReported = false;
    WriteDiagnosticLines({"TIMER: started again\n"});
}
