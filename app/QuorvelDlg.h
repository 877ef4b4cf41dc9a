#pragma once
// The main window's logic: it owns the settings, the link to the paging
// server, the open-call list and the poll timer, and drives all work from its
// timer. It reaches its window only through IDialogHost, the node through
// INodeAccess, the trace server through ITraceOutput and the paging server
// through IPagingServerFactory, all given to its constructor as its services.
#include "app/DialogHost.h"
#include "forwarding/AlarmForwarder.h"
#include "journal/AlarmJournal.h"
#include "server/NorvEvSink.h"
#include "server/PagingServer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CEventReporter;
class INodeAccess;
class ITraceOutput;
namespace platform {
class IServiceManager;
}

// What the window logic works through; each outlives it.
struct CQuorvelServices
{
    INodeAccess &node;
    ITraceOutput &trace;
    IPagingServerFactory &serverFactory;
    // Where the program's own events go; none: nowhere.
    CEventReporter *events = nullptr;
    // The service manager that watches the program; none: nobody.
    platform::IServiceManager *serviceManager = nullptr;
    // Milliseconds from any start, for the time a tick may spend; none: the
    // system's steady clock.
    std::function<std::uint64_t()> clockMs = {};
};

// How the program was started.
struct CQuorvelStart
{
    // The program file's full path (the profile sits beside it with the
    // extension cfg).
    std::string programPath;
    // Seconds to wait before the node is looked for.
    int startDelay = 0;
    // The diagnostics flag's first value.
    bool debug = false;
    // Seconds between two looks for a node that is not (or no longer) there.
    int nodeSearchSeconds = kDefaultNodeSearchSeconds;
    // The user's state folder, which holds the journal's folder; empty: the
    // one the system's convention names.
    std::string stateDirectory = {};

    static constexpr int kDefaultNodeSearchSeconds = 10;
};

class CQuorvelDlg : public CAlarmForwarder, public IDialogLogic, public IEventSinkHost
{
public:
    CQuorvelDlg(const CQuorvelServices &services, CQuorvelStart start);
    ~CQuorvelDlg() override;

    // IDialogLogic
    int TemplateId() const override;
    void AttachHost(IDialogHost *host) override;
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnSysCommand(unsigned command) override;
    void OnCancelCommand(bool fromKeyPress) override;
    void OnOK() override;
    void OnTimer(int id) override;
    void OnDestroy() override;

    // IEventSinkHost
    IPagingServer *GetServer() override;
    void OnServerEvent(const std::string &text) override;

    // Settings
    void LoadSettings();
    // Copies all bindings: from the controls into the members when
    // saveAndValidate is set, else from the members into the controls (and
    // then no handler runs for the notifications that this causes).
    void UpdateData(bool saveAndValidate);
    void OnSettingChanged();
    void OnChangeTxtComming();
    void OnChangeTxtGoing();
    void OnChangeTxtLoLo();
    void OnChangeTxtLo();
    void OnChangeTxtHi();
    void OnChangeTxtHiHi();
    void OnDiagnose();
    void OnChooseQueue();

    // Paging server
    HRESULT CreateServer();
    // The commands of the forwarding wait in the journal, in order, and are
    // handed over at the end of the tick (HandOverCommands).
    bool SendServerCommand(const std::string &text) override;
    bool SendAlarmCommand(const std::string &text, const std::string &callId) override;
    // How handing one command to the server ended.
    enum class HandOver
    {
        Taken, // the server took it
        Refused, // the server answered that it will not take it
        NotSent, // no server, or the link held it back
        MayHaveRun, // no answer in time: it waits and is sent again
    };
    // Hands one command to the server now, making the server anew where one
    // has gone (once per tick). A failure is contained here: it ends
    // neither the caller nor the poll cycle.
    HandOver HandToServer(const std::string &text);
    std::string ReturnedServerText(const std::string &sent) const override;
    void ReleaseServer();

    static constexpr const char *kDefaultQueueName = "AlarmUserQueue1";
    static constexpr int kStartTimer = 1;
    static constexpr int kPollTimer = 2;
    static constexpr unsigned kFirstStartPeriod = 100;
    // While there is no server, creation is tried again at every this many
    // poll ticks (a tick starts a second after the previous one ended).
    static constexpr int kServerRetryTicks = 10;
    // Records waiting for a server beyond which no more are taken from the
    // node (its queue holds them meanwhile): a few MiB of journal at most.
    static constexpr std::size_t kBacklogBound = 10000;
    // Waiting commands handed to a server in one tick at the most, and the
    // time a tick may spend handing them over (at least one is tried): the
    // window stays answering and a close request is followed within a
    // second or two, whatever the server's pace.
    static constexpr std::size_t kHandOversPerTick = 100;
    static constexpr std::uint64_t kHandOverMsPerTick = 400;
    // The sweep over the open calls at every poll tick: this many reads, or
    // this long, at the most. 10,000 open calls are all read within ten
    // ticks while a read takes under 0.2 ms.
    static constexpr std::size_t kSweepReadsPerTick = 1000;
    static constexpr std::uint64_t kSweepMsPerTick = 200;

    // A settings change could not be written to the profile: the trace and
    // the status line say so.
    void ReportSettingsNotStored();
    void ReportLateSettingsFailure();
    // The value of the settings table's row as this window last read or
    // wrote it.
    void NoteSettingStored(std::size_t row, std::string value);

    // The journal of what is on its way (opened at set-up).
    CAlarmJournal &Journal();

    int m_nTimer = 0;  // the running timer: 0 none, kStartTimer or kPollTimer
    std::string m_strProfilePath;
    std::string QueueName;
    int m_nStartDelay;

private:
    void ApplyConditionTextEnabling();
    void ApplySignModeEnabling();
    void SetStatusText(const std::string &text);
    // Ends the dialog; the poll tick then takes no further item.
    void EndWithCancel();
    // At a poll tick: tries to create the server when there is none and the
    // retry is due.
    void RetryServerIfDue();
    // Not yet made anew in this tick, and not shutting down.
    bool MayCreateServerNow() const;
    // Creates the server anew (at most once per tick), advising the sink
    // again. True when there is a server afterwards.
    bool RecreateServer();
    void ReportServerMissing(const std::string &command);
    void ReportCommandFailed(HRESULT hr, const std::string &command);
    void ReportCommandNotSent(const CComError &error, const std::string &command);
    void ReportCommandMayHaveRun(const CComError &error, const std::string &command);
    // One try of Command; how it ended, and the error when it failed.
    HandOver TryCommand(const std::string &text, HRESULT &hr);
    void WriteServerLine(const std::string &text);
    void StartTimer(int id, unsigned milliseconds);
    void PollAlarmQueue();

    // The node search (QuorvelDlgNodeSearch.cpp). At a tick of the start
    // timer once the start delay is over: looks for the node when the look
    // is due; polling starts once it is found, else the start timer goes on.
    void SearchForNode();
    // Told the status of the read that ended a poll tick (0 when none
    // failed).
    void NoteQueueReadStatus(int status);
    // After a poll tick: whether the node's calls fail as those of a node
    // that is gone; then its libraries are let go and the search starts.
    bool NodeGone() const;
    void LoseNode();
    std::string SearchIntervalLine() const;
    void ReportTimerNotStarted(int id);
    // A timer that could not be started is tried again.
    void RetryWantedTimer();

    // The service manager and the run marker (QuorvelDlgRunWatch.cpp).
    // At every tick: the window's thread is alive; the first tick also
    // tells that the program is ready.
    void NotifyAlive();
    void NotifyStopping();
    // At set-up, once the journal is read: a marker left by the last run
    // means it did not end cleanly; the system log says so once.
    void MarkRunning();
    void UnmarkRunning();

    // The journal of taken records and open calls (QuorvelDlgJournal.cpp).
    // Read at set-up: restores the open calls and reports a damaged file.
    void OpenJournal();
    void ReportJournalNotOurs(const std::string &text);
    void ReportJournalRead(const std::string &path, const JournalLoadReport &report);
    // Whether the records and commands waiting reach the bound; says so
    // once when they do.
    bool BacklogFull();
    // Journals the records one read appended (from index first on), then
    // reads each: diagnostic lines, filters and the sign step run once, and
    // its commands wait in the journal.
    void TakeRecords(const CFixMessageArray &messages, int first);
    // Reads the records the last run took and did not read.
    void ReadRestoredRecords();
    // Hands over the waiting commands in order, up to the first that does
    // not go, within the tick's count and time.
    void HandOverCommands(bool tookRecords);
    // The front command ran out of its wait before: what became of it.
    HandOver HandOverFrontAgain(const std::string &text);
    // At every poll tick: reports the acknowledgements given in the node.
    void SweepOpenCalls();
    // Writes into the node what the server reported signed before.
    void WriteServerAcknowledgements();
    bool MaySignCall(const std::string &callId) const override;
    bool HoldServerAcknowledgement(const std::string &callId) override;
    std::uint64_t NowMs() const;
    // The waiting count in the status line and the trace, with what keeps
    // them; the count goes once all are handed over.
    void ReportWaitingRecords();
    void ReportJournalProblem();
    void OnOpenCallRemembered(const std::string &callId) override;
    void OnOpenCallForgotten(const std::string &callId) override;

    IDialogHost *m_pHost;
    IPagingServerFactory &m_serverFactory;
    std::string m_strProgramPath;
    std::string m_strStateDirectory;
    // Per row of the settings table, the value last read or written.
    std::vector<std::string> m_storedSettings;
    bool m_bFillingControls = false;
    bool m_bSetUp = false;
    // A close request has ended the dialog.
    bool m_bClosing = false;
    // The status of the last creation of the server.
    HRESULT m_hrServerStatus = S_OK;
    bool m_bServerCreatedThisTick = false;
    // Poll ticks until the next try while there is no server; 0 at the
    // first poll tick, so a server that came up meanwhile is found at once.
    int m_nTicksUntilServerRetry = 0;

    // The node search.
    int m_nNodeSearchSeconds;
    // Start-timer ticks until the next look for the node.
    int m_nTicksUntilSearch = 0;
    // The node's absence is reported once until it works again, and that it
    // was not found once as well (after a loss, the libraries may be gone).
    bool m_bNodeMissingReported = false;
    bool m_bNotFoundReported = false;
    // Poll ticks in a row whose read failed as it fails on a node that is gone.
    int m_nNodeGoneTicks = 0;
    int m_nNodeGoneStatus = 0;
    // A timer that could not be started, tried again at the next chance.
    int m_nTimerWanted = 0;
    unsigned m_nTimerWantedPeriod = 0;
    bool m_bTimerFailureReported = false;

    platform::IServiceManager *m_pServiceManager;
    bool m_bReadyNotified = false;
    std::string m_strRunMarker;

    std::unique_ptr<CAlarmJournal> m_pJournal;
    std::function<std::uint64_t()> m_clockMs;
    // Records of the last run that the first poll tick replays.
    std::size_t m_nReplayedAtStart = 0;
    bool m_bReplayAnnounced = false;
    // The node has been found: the poll ticks run.
    bool m_bPolling = false;
    // The first poll tick has tried the waiting commands.
    bool m_bHandedOverOnce = false;
    // The front command ran out of its wait; it is not handed over again
    // before the link has been asked what became of it.
    bool m_bFrontRanOut = false;
    // The front command was held back and that has been reported.
    bool m_bFrontHeldBackReported = false;
    std::size_t m_nWaitingReported = 0;
    // Why the last command did not go, for the status line; empty when it went.
    std::string m_strHandOverProblem;
    bool m_bBacklogFullReported = false;
    std::string m_strJournalProblem;
    // The journal's trouble as the status line shows it; empty while none.
    std::string m_strJournalStatus;
    // The waiting count as last shown in the status line; empty when none.
    std::string m_strWaitingStatus;

    // The sink outlives the server reference, which may still point at it.
    std::unique_ptr<CNorvEvSink> m_pEventSink;
    std::unique_ptr<IPagingServer> m_pServer;

    // Calls to the server still on the stack: a command waits in a nested
    // loop, in which an event or the end of the session may let go of the
    // server. A server let go meanwhile is freed once they have returned.
    class CServerCallScope
    {
    public:
        explicit CServerCallScope(CQuorvelDlg &dlg) : m_dlg(dlg) { ++m_dlg.m_nServerCalls; }
        ~CServerCallScope();
        CServerCallScope(const CServerCallScope &) = delete;
        CServerCallScope &operator=(const CServerCallScope &) = delete;

    private:
        CQuorvelDlg &m_dlg;
    };
    int m_nServerCalls = 0;
    std::vector<std::unique_ptr<IPagingServer>> m_retiredServers;
    bool m_bDestroyed = false;
};
