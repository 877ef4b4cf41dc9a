// The main window's journal: the records taken from the node, the commands
// for the server not yet handed over and the acknowledgements not yet
// delivered stay on the disk, and the open-call list with them, so that
// neither a crash nor a restart loses an alarm or an acknowledgement. While
// no server takes commands they wait, in order, and newer ones queue up
// behind them; the status line and the trace say how many, and what keeps
// them (the server, the journal itself).
#include "app/QuorvelDlg.h"

#include "forwarding/NodeAccess.h"
#include "journal/JournalOpening.h"
#include "platform/PrivateFolder.h"
#include "platform/UserName.h"
#include "resources/ResourceIds.h"
#include "server/ServerStatusText.h"
#include "util/PathHelpers.h"

#include <vector>

namespace {

std::string DescribeCondition(const JournalLoadReport &report)
{
    if (report.bUnreadable)
        return "could not be read";
    switch (report.condition) {
    case journal::JournalCondition::Cut:
        return "was cut off";
    case journal::JournalCondition::Damaged:
        return "was damaged";
    case journal::JournalCondition::Foreign:
        return "is no journal of this version";
    case journal::JournalCondition::Whole:
        break;
    }
    return "was read";
}

std::string TakenOverText(const JournalLoadReport &report)
{
    return std::to_string(report.nPending) + " waiting records and "
        + std::to_string(report.nOpenCalls) + " open calls";
}

std::string WaitingText(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " Alarm wartet" : " Alarme warten");
}

std::string FolderOf(const std::string &path)
{
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string(".") : path.substr(0, separator);
}

} // namespace

CAlarmJournal &CQuorvelDlg::Journal()
{
    if (!m_pJournal)
        OpenJournal();
    return *m_pJournal;
}

void CQuorvelDlg::OpenJournal()
{
    const std::string profilePath =
        m_strProfilePath.empty() ? ProfilePathForProgram(m_strProgramPath) : m_strProfilePath;
    const std::string directory = journal::JournalDirectory(
        m_strStateDirectory.empty() ? platform::UserStateDirectory() : m_strStateDirectory);
    journal::OpenedJournal opened = journal::OpenUserJournal(
        directory, platform::CurrentUserId(), profilePath,
        journal::LegacyJournalPath(profilePath, platform::CurrentUserName()));
    m_pJournal = std::move(opened.journal);

    if (!opened.strFolderProblem.empty()) {
        ReportJournalNotOurs(directory + " cannot be the journal's folder: "
                             + opened.strFolderProblem + "; taken alarms are kept in memory only");
        // Without a file of its own the journal's trouble stays in view.
        m_strJournalStatus = "Journal nicht verwendet: " + directory;
    }
    for (const std::string &notOurs : opened.notOurs)
        ReportJournalNotOurs(notOurs + ": neither read nor written; this copy's journal is "
                             + m_pJournal->Path());
    const JournalLoadReport &report = opened.report;
    if (report.bDenied) {
        // No journal was read, none is damaged: the user may not reach it.
        const std::string folder = FolderOf(m_pJournal->Path());
        WriteDiagnosticLines({"JOURNAL: " + m_pJournal->Path() + " cannot be read: no access to "
                              + folder + "; taken alarms are kept in memory only\n"});
        ReportProgramEvent(ProgramEvent::JournalNoAccess, folder);
        m_strJournalStatus = std::string("Kein Zugriff auf das Journal: ") + folder;
    } else {
        ReportJournalRead(m_pJournal->Path(), report);
    }
    for (const journal::TakenOverJournal &taken : opened.takenOver) {
        ReportJournalRead(taken.path, taken.report);
        std::string line = "JOURNAL: " + taken.path
            + (taken.bEarlierVersion ? " left by an earlier version: "
                                     : " of a copy that has ended: ")
            + TakenOverText(taken.report) + " taken over";
        if (!taken.report.strTakeOverProblem.empty())
            line += "; " + taken.report.strTakeOverProblem;
        WriteDiagnosticLines({line + "\n"});
    }

    m_OpenCallIds = m_pJournal->OpenCalls();
    m_nReplayedAtStart = m_pJournal->Pending().size() + m_pJournal->Commands().size();
    // The problem of a journal out of reach is said above, once.
    m_strJournalProblem = m_pJournal->ProblemText();
    if (!report.bDenied) {
        m_strJournalProblem.clear();
        ReportJournalProblem();
    }
}

// Written whatever the diagnostics switch says, as every journal report.
void CQuorvelDlg::ReportJournalNotOurs(const std::string &text)
{
    WriteDiagnosticLines({"JOURNAL: " + text + "\n"});
    SetStatusText("Journal nicht verwendet: " + text);
    ReportProgramEvent(ProgramEvent::JournalNotOurs, text);
}

void CQuorvelDlg::ReportJournalRead(const std::string &path, const JournalLoadReport &report)
{
    if (!report.bMissing
        && (report.bUnreadable || report.condition != journal::JournalCondition::Whole)) {
        std::string line = "JOURNAL: " + path + " " + DescribeCondition(report);
        if (report.nBadBytes > 0)
            line += " (" + std::to_string(report.nBadBytes) + " bytes unreadable from offset "
                + std::to_string(report.nBadOffset) + ")";
        line += report.strSetAsidePath.empty() ? "; it could not be set aside"
                                               : "; set aside as " + report.strSetAsidePath;
        line += "; " + TakenOverText(report) + " read from it\n";
        WriteDiagnosticLines({line});
        line.pop_back();
        ReportProgramEvent(ProgramEvent::JournalSetAside, line.substr(sizeof("JOURNAL: ") - 1));
    }
    if (report.nRejected > 0) {
        const std::string text = std::to_string(report.nRejected) + " records read back from "
            + path + " are no records of the node (the first: " + report.strFirstRejected
            + "); they are not handed on";
        WriteDiagnosticLines({"JOURNAL: " + text + "\n"});
        ReportProgramEvent(ProgramEvent::JournalNotOurs, text);
    }
}

bool CQuorvelDlg::BacklogFull()
{
    const std::size_t waiting = Journal().Pending().size() + Journal().Commands().size();
    const bool full = waiting >= kBacklogBound;
    if (full && !m_bBacklogFullReported) {
        WriteServerLine("NORV: " + std::to_string(waiting)
                        + " alarms wait for the server; no more are taken from "
                          "the node until they are handed over\n");
    } else if (!full && m_bBacklogFullReported) {
        WriteServerLine("NORV: alarms are taken from the node again\n");
    }
    m_bBacklogFullReported = full;
    return full;
}

void CQuorvelDlg::ReportWaitingRecords()
{
    const std::size_t waiting = Journal().Pending().size() + Journal().Commands().size();
    const std::string shown = m_pHost->GetControlText(IDC_STATUS);
    if (waiting > 0) {
        std::string text = WaitingText(waiting);
        // A server made but gone at once leaves a status of success.
        // What changes goes first: the line is narrower than the whole text.
        if (m_bBacklogFullReported)
            text += ", keine weiteren werden gelesen";
        if (!m_strHandOverProblem.empty())
            text += " - " + m_strHandOverProblem;
        else if (!m_pServer)
            text += " - "
                + (FAILED(m_hrServerStatus) ? FormatServerNotFound(m_hrServerStatus)
                                            : FormatServerCommandFailed(RPC_E_DISCONNECTED));
        // The journal's own trouble is not written over.
        if (!m_strJournalStatus.empty())
            text += " - " + m_strJournalStatus;
        SetStatusText(text);
        m_strWaitingStatus = text;
    } else if (!m_strWaitingStatus.empty()) {
        // All handed over: the count goes, unless something else has been
        // shown since.
        if (shown == m_strWaitingStatus)
            SetStatusText(m_strJournalStatus.empty() ? m_node.GetFixVersionText()
                                                     : m_strJournalStatus);
        m_strWaitingStatus.clear();
    }
    if (waiting == m_nWaitingReported)
        return;
    if (waiting > 0)
        WriteServerLine("NORV: " + std::to_string(waiting) + " alarms wait for the server\n");
    else
        WriteServerLine("NORV: every waiting alarm has been handed over\n");
    m_nWaitingReported = waiting;
}

void CQuorvelDlg::ReportJournalProblem()
{
    const std::string &problem = m_pJournal->ProblemText();
    if (problem == m_strJournalProblem)
        return;
    if (!problem.empty()) {
        WriteDiagnosticLines({"JOURNAL: " + problem + ": taken alarms are kept in memory only\n"});
        ReportProgramEvent(ProgramEvent::JournalNotWritten, problem);
        // Without a file (its folder is not the user's own) the line that
        // said why stays.
        if (!m_pJournal->Path().empty()) {
            m_strJournalStatus = "Journal nicht schreibbar: " + m_pJournal->Path();
            SetStatusText(m_strJournalStatus);
        }
    } else {
        WriteDiagnosticLines({"JOURNAL: " + m_pJournal->Path()
                              + " is written again, with every alarm kept in memory\n"});
        ReportProgramEvent(ProgramEvent::JournalWrittenAgain, m_pJournal->Path());
        if (m_pHost->GetControlText(IDC_STATUS) == m_strJournalStatus)
            SetStatusText(m_node.GetFixVersionText());
        m_strJournalStatus.clear();
    }
    m_strJournalProblem = problem;
}

void CQuorvelDlg::OnOpenCallRemembered(const std::string &callId)
{
    Journal().CallOpened(callId);
}

void CQuorvelDlg::OnOpenCallForgotten(const std::string &callId)
{
    Journal().CallClosed(callId);
}
