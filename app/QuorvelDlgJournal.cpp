// The main window's journal: the records taken from the node stay on the disk
// until their send2 was handed to the server (or a filter dropped them), and
// the open-call list with them, so that neither a crash nor a restart loses
// an alarm or an acknowledgement. While no server takes commands the records
// wait, in order, and newer ones queue up behind them; the status line and
// the trace say how many.
#include "app/QuorvelDlg.h"

#include "forwarding/NodeAccess.h"
#include "journal/JournalOpening.h"
#include "platform/PrivateFolder.h"
#include "platform/UserName.h"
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

    if (!opened.strFolderProblem.empty())
        ReportJournalNotOurs(directory + " cannot be the journal's folder: "
                             + opened.strFolderProblem + "; taken alarms are kept in memory only");
    for (const std::string &notOurs : opened.notOurs)
        ReportJournalNotOurs(notOurs + ": neither read nor written; this copy's journal is "
                             + m_pJournal->Path());
    ReportJournalRead(m_pJournal->Path(), opened.report);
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
    m_nStartSignSteps = m_OpenCallIds.size();
    m_nReplayedAtStart = m_pJournal->Pending().size();
    ReportJournalProblem();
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

bool CQuorvelDlg::BacklogFull(int readThisTick)
{
    const std::size_t waiting = Journal().Pending().size() + static_cast<std::size_t>(readThisTick);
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

void CQuorvelDlg::HandOverRecords(const CFixMessageArray &messages)
{
    CAlarmJournal &journal = Journal();
    if (!m_bReplayAnnounced) {
        m_bReplayAnnounced = true;
        if (m_nReplayedAtStart > 0)
            WriteDiagnosticLines(
                {"JOURNAL: " + std::to_string(m_nReplayedAtStart)
                 + " records of the last run not handed over yet are replayed first\n"});
    }

    const bool tookRecords = messages.GetSize() > 0;
    if (tookRecords) {
        std::vector<CFixMessage> records;
        records.reserve(static_cast<std::size_t>(messages.GetSize()));
        for (int index = 0; index < messages.GetSize(); ++index)
            records.push_back(messages[index]);
        // One flushed write for the whole tick, before any record goes on.
        journal.AddTaken(records);
    }

    // Without a server, waiting records are not tried at every tick: the
    // server is looked for every few ticks, and at once when new records come.
    // A long backlog drains over several ticks, so that handing it over never
    // holds the poll cycle for long.
    bool serverRefused = false;
    if (m_pServer || tookRecords) {
        for (std::size_t handed = 0; handed < kHandOversPerTick && !journal.Pending().empty();
             ++handed) {
            // A copy: the filter may trim a text of the record.
            CFixMessage record = journal.Pending().front().record;
            if (!ForwardFixMessage(record)) {
                serverRefused = true;
                break;
            }
            journal.MarkFrontDone();
        }
    }
    journal.CompactIfDue();
    ReportJournalProblem();
    ReportWaitingRecords(serverRefused || !m_pServer);
}

void CQuorvelDlg::RunStartSignStep()
{
    // Acknowledgements given in the node while the program was down are
    // reported without waiting for the next alarm; one sign step per tick,
    // as with records, and only with a server to take the command.
    if (m_nStartSignSteps == 0 || !SignFixToNorv || !m_pServer)
        return;
    --m_nStartSignSteps;
    CheckFixAcknowledgements();
}

void CQuorvelDlg::ReportWaitingRecords(bool noServer)
{
    const std::size_t waiting = Journal().Pending().size();
    if (waiting > 0) {
        // A server made but gone at once leaves a status of success.
        const std::string why = !noServer ? std::string()
            : FAILED(m_hrServerStatus)    ? " - " + FormatServerNotFound(m_hrServerStatus)
                                          : " - " + FormatServerCommandFailed(RPC_E_DISCONNECTED);
        // What changes goes first: the line is narrower than the whole text.
        std::string text = WaitingText(waiting);
        if (m_bBacklogFullReported)
            text += ", keine weiteren werden gelesen";
        SetStatusText(text + why);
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
        // Without a file (its folder is not the user's own) the line that
        // said why stays.
        if (!m_pJournal->Path().empty())
            SetStatusText("Journal nicht schreibbar: " + m_pJournal->Path());
    } else {
        WriteDiagnosticLines({"JOURNAL: " + m_pJournal->Path() + " is written again\n"});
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
