// What lets the program come back unattended: the service manager hears from
// every tick of the window's timer (so a window or a poll that hangs stops
// the pings and the manager restarts the program), and a marker beside the
// journal tells the next start that this one did not end cleanly.
#include "app/QuorvelDlg.h"

#include "platform/DurableFile.h"
#include "platform/ServiceManager.h"
#include "util/PathHelpers.h"

namespace {

constexpr const char *kRunning = "running\n";
constexpr const char *kEnded = "ended\n";
constexpr std::size_t kMarkerLimit = 64;

} // namespace

void CQuorvelDlg::NotifyAlive()
{
    if (m_pServiceManager == nullptr)
        return;
    // The first tick comes from the window's own loop: the window is up.
    if (!m_bReadyNotified) {
        m_bReadyNotified = true;
        m_pServiceManager->Notify("READY=1");
    }
    m_pServiceManager->Notify("WATCHDOG=1");
}

void CQuorvelDlg::NotifyStopping()
{
    if (m_pServiceManager != nullptr)
        m_pServiceManager->Notify("STOPPING=1");
}

void CQuorvelDlg::MarkRunning()
{
    m_strRunMarker = Journal().Path() + ".running";
    std::string contents;
    if (platform::ReadDurableFile(m_strRunMarker, contents, kMarkerLimit)
            == platform::DurableReadStatus::Ok
        && contents == kRunning) {
        const std::string detail = std::to_string(m_nReplayedAtStart)
            + " waiting records replayed from the journal, " + std::to_string(m_OpenCallIds.size())
            + " open calls restored";
        WriteDiagnosticLines({"JOURNAL: the last run did not end cleanly; " + detail + "\n"});
        ReportProgramEvent(ProgramEvent::UncleanEnd, detail);
    }
    // Without the marker the next start cannot tell; the program runs on.
    if (!platform::EnsureDirectory(GetPathDirectory(m_strRunMarker.c_str()))
        || !platform::ReplaceFileDurably(m_strRunMarker, kRunning))
        m_strRunMarker.clear();
}

void CQuorvelDlg::UnmarkRunning()
{
    if (!m_strRunMarker.empty() && platform::ReplaceFileDurably(m_strRunMarker, kEnded))
        m_strRunMarker.clear();
}
