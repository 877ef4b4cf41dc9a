#pragma once
// Forwarding of alarms to the paging server and of acknowledgements in both
// directions. The main window derives from it: the settings, the diagnostics
// flag and the open-call list are the window's members, and the window
// supplies the hand-over of a command to the server and, from the server's
// link, how a text handed over comes back in its events.
#include "ifix/FixMessage.h"
#include "util/EventReporter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class INodeAccess;
class ITraceOutput;

class CAlarmForwarder
{
public:
    CAlarmForwarder(INodeAccess &node, ITraceOutput &trace);
    virtual ~CAlarmForwarder() = default;
    CAlarmForwarder(const CAlarmForwarder &) = delete;
    CAlarmForwarder &operator=(const CAlarmForwarder &) = delete;

    // Filters one alarm record and hands its send2 command to the server. The
    // condition filter may trim a user text of the record in place. False when
    // its send2 found no server to take it: the record waits for one. True
    // when it is done: handed over, refused by the server, or not forwarded.
    bool ForwardFixMessage(CFixMessage &msg);
    // Reports an open call that the node shows acknowledged. A list of up to
    // kSignReadsPerRecord entries is read from its first entry and the first
    // acknowledged one is reported. A longer list is read round: each call goes
    // on where the previous one stopped and reads at most kSignReadsPerRecord
    // entries, so a flood of open calls never makes a record slower, and
    // every acknowledgement is reported within a bounded number of calls.
    void CheckFixAcknowledgements();
    static constexpr std::size_t kSignReadsPerRecord = 8;
    // Reads up to maxReads open calls on from where the last sweep stopped
    // (round the list) and reports every one the node shows acknowledged;
    // stops early once timeUp says so. How many were read.
    std::size_t SweepFixAcknowledgements(std::size_t maxReads,
                                         const std::function<bool()> &timeUp = {});
    // Event texts longer than this are not matched: a real event is well under
    // 1 KiB, and a long malformed one would hold the window.
    static constexpr std::size_t kMaxEventLength = 64 * 1024;
    // An event of the paging server; acknowledges a call it reports signed.
    // Always 0.
    std::int32_t HandleEvent(const std::string &text);
    // Writes a call the server reported signed into the node, as an event
    // does once the node is there.
    void AcknowledgeInNode(const std::string &reportedCallId);

    // Hands one command to the server; does nothing when there is none. The
    // server may deliver events (HandleEvent) before this returns. False when
    // no server was there to take it; true when one took it or refused it.
    // The acknowledgements of the sign step go this way.
    virtual bool SendServerCommand(const std::string &text) = 0;
    // The same for the send2 of an alarm whose call is callId.
    virtual bool SendAlarmCommand(const std::string &text, const std::string &callId)
    {
        (void)callId;
        return SendServerCommand(text);
    }
    // How a text handed to the server comes back in its events, as the link
    // to the server says (IPagingServer::ReturnedText).
    virtual std::string ReturnedServerText(const std::string &sent) const = 0;

    // Where events for the system's log go; none until one is set. The
    // reporter outlives this object.
    void SetEventReporter(CEventReporter *reporter) { m_pEventReporter = reporter; }

    // Diagnostics and the forwarding settings, named after their profile keys.
    bool m_bDiagnose = false;
    int TransferAreasAtoP = 0;
    int TransferGoingMessages = 0;
    int SignFixToNorv = 0;
    int SignFixToNorvMode = 0;
    int SignNorvToFix = 0;
    int UseMessagePriority = 0;
    std::string TxtComming;
    std::string TxtGoing;
    int AddNode = 0;
    int AddTag = 0;
    int AddUserText1 = 0;
    int AddUserText2 = 0;
    int ConditionType = 0;
    std::string ConditionText;
    std::string TxtLoLo;
    std::string TxtLo;
    std::string TxtHi;
    std::string TxtHiHi;

    // Call ids (node|tag) of forwarded alarms not yet acknowledged, each once.
    std::vector<std::string> m_OpenCallIds;

protected:
    // Whether an open call may be reported acknowledged now: not while its
    // send2 has not been handed to a server.
    virtual bool MaySignCall(const std::string &) const { return true; }
    // True when a call the server reported signed is kept to be written into
    // the node later (AcknowledgeInNode), as while the node is not there.
    virtual bool HoldServerAcknowledgement(const std::string &) { return false; }
    // A call id joined or left m_OpenCallIds.
    virtual void OnOpenCallRemembered(const std::string &) { }
    virtual void OnOpenCallForgotten(const std::string &) { }

    // One diagnostic line (or several written as one sequence); each text ends
    // with a line feed. Callers check m_bDiagnose.
    void WriteDiagnosticLines(std::initializer_list<std::string> lines);
    // One event for the system's log; nothing happens without a reporter.
    void ReportProgramEvent(ProgramEvent event, const std::string &detail = {});
    CEventReporter *EventReporter() const { return m_pEventReporter; }

    INodeAccess &m_node;
    ITraceOutput &m_trace;

private:
    enum class CallLook
    {
        Open, // not acknowledged (or not to be reported yet)
        Reported, // acknowledged: reported and gone from the list
        Dropped, // the node has no such tag: gone from the list
    };
    // Reads the open call at position; the list may be shorter afterwards.
    CallLook LookAtOpenCall(std::size_t position);
    bool PassesCondition(CFixMessage &msg) const;
    std::string BuildMessageText(const CFixMessage &msg);
    void RememberOpenCall(const std::string &callId);
    void ForgetOpenCall(const std::string &callId);
    void ForgetOpenCallAt(std::size_t position);
    // The open call the server means by a call id it reports, in the bytes
    // the call went out with (see the definition).
    std::string OpenCallForEvent(const std::string &reportedCallId) const;
    // The bytes a text the server reports went out as (see the definition).
    bool SentBytesFor(const std::string &text, std::string &bytes) const;

    // Where the next sign step of a long list starts reading.
    std::size_t m_nSignCursor = 0;
    // Where the next sweep starts reading.
    std::size_t m_nSweepCursor = 0;
    CEventReporter *m_pEventReporter = nullptr;
};
