#include "forwarding/AlarmForwarder.h"

#include "forwarding/CallSignedEvent.h"
#include "forwarding/NodeAccess.h"
#include "forwarding/TraceOutput.h"
#include "forwarding/WhiteSpace.h"
#include "ifix/FixLibraryAbi.h"
#include "util/TextHelpers.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint32_t kLineHeader = 0x80000000u;
const std::string kServerAreaPrefix = "Norvicaster.";

// The area that goes to the server, or false when the record's area is not
// forwarded: the one-letter areas A to P (only while they are switched on),
// and names behind the prefix "Norvicaster.".
bool SelectServerArea(const std::string &area, bool transferAreasAtoP, std::string &serverArea)
{
    if (area.size() == 1 && area[0] >= 'A' && area[0] <= 'P') {
        if (!transferAreasAtoP)
            return false;
        serverArea = area;
        return true;
    }
    if (area.size() >= kServerAreaPrefix.size()
        && area.compare(0, kServerAreaPrefix.size(), kServerAreaPrefix) == 0) {
        serverArea = area.substr(kServerAreaPrefix.size());
        return true;
    }
    return false;
}

// The server's command syntax has no escapes: a double quote inside a value
// would end the argument early, and what follows it would be read as further
// arguments or commands (another call id, another priority, "[exit()]"). The
// free texts of an alarm come from the node's configuration and its
// operators, so their double quotes become single ones; every other
// character goes in as it is. The call id is left alone: node and tag names
// cannot hold double quotes on the node, and the server must echo the call id
// exactly for its acknowledgement to find the alarm.
std::string QuotableText(std::string text)
{
    std::replace(text.begin(), text.end(), '"', '\'');
    return text;
}

std::string Prefixed(const std::string &item, const std::string &text)
{
    return item + " " + text;
}

struct NodeAndTag
{
    std::string node;
    std::string tag;
};

// A call id is node|tag, as the forwarded alarm made it.
NodeAndTag SplitCallId(const std::string &callId)
{
    return {GetDelimitedField(callId, 1, '|', true), GetDelimitedField(callId, 2, '|', true)};
}

} // namespace

CAlarmForwarder::CAlarmForwarder(INodeAccess &node, ITraceOutput &trace)
    : m_node(node), m_trace(trace)
{
}

void CAlarmForwarder::WriteDiagnosticLines(std::initializer_list<std::string> lines)
{
    m_trace.Connect();
    m_trace.BeginLine(kLineHeader);
    for (const std::string &line : lines)
        m_trace.Print(line);
}

void CAlarmForwarder::ReportProgramEvent(ProgramEvent event, const std::string &detail)
{
    if (m_pEventReporter != nullptr)
        m_pEventReporter->Report(event, detail);
}

bool CAlarmForwarder::ForwardFixMessage(CFixMessage &msg)
{
    if (m_bDiagnose) {
        WriteDiagnosticLines({
            "FIX: Comming=" + std::to_string(msg.m_bComming ? 1 : 0) + ", Area=" + msg.m_strArea
                + ", Node=" + msg.m_strNode + ", Tag=" + msg.m_strTag
                + ", State=" + std::to_string(msg.m_nState) + "\n",
            "     Priority=" + std::to_string(msg.m_nPriority) + ", Text=" + msg.m_strText + "\n",
            "     UserTxt1=" + msg.m_strUserTxt1 + ", UserTxt2=" + msg.m_strUserTxt2 + "\n",
        });
    }

    // Acknowledgements travel with every record, also with one dropped below.
    if (SignFixToNorv)
        CheckFixAcknowledgements();

    if (msg.m_strNode.empty() || msg.m_strTag.empty())
        return true;
    if (!msg.m_bComming && !TransferGoingMessages)
        return true;

    std::string serverArea;
    if (!SelectServerArea(msg.m_strArea, TransferAreasAtoP != 0, serverArea))
        return true;
    if (!PassesCondition(msg))
        return true;

    const std::string text = BuildMessageText(msg);
    const int priority = UseMessagePriority ? msg.m_nPriority : 0;
    const std::string callId = msg.m_strNode + "|" + msg.m_strTag;

    if (SignFixToNorv)
        RememberOpenCall(callId);

    return SendAlarmCommand("[send2(\"" + QuotableText(serverArea) + "\",\"" + QuotableText(text)
                                + "\",\"\"," + std::to_string(priority) + ",\"Quorvel\",\"" + callId
                                + "\",)]",
                            callId);
}

// Types 1 and 3 test user text 1, types 2 and 4 user text 2; 1 and 2 ask for
// the condition text, 3 and 4 for any other.
bool CAlarmForwarder::PassesCondition(CFixMessage &msg) const
{
    if (ConditionType < 1 || ConditionType > 4)
        return true;
    std::string &userText = ConditionType % 2 == 1 ? msg.m_strUserTxt1 : msg.m_strUserTxt2;
    userText = TrimWhiteSpace(userText);
    const bool equal = userText == ConditionText;
    return ConditionType <= 2 ? equal : !equal;
}

// Reads, front to back: coming/going text, state text, node, tag, user text 1,
// user text 2, alarm text; each put in front with one blank.
std::string CAlarmForwarder::BuildMessageText(const CFixMessage &msg)
{
    std::string text = msg.m_strText;
    if (AddUserText2)
        text = Prefixed(msg.m_strUserTxt2, text);
    if (AddUserText1)
        text = Prefixed(msg.m_strUserTxt1, text);
    if (AddTag)
        text = Prefixed(msg.m_strTag, text);
    if (AddNode)
        text = Prefixed(msg.m_strNode, text);

    // Written whatever the diagnostics flag says, and without a line header:
    // it reaches the trace server only while the channel is open. The type
    // feeds only this line, so it is not looked up while no server takes it.
    if (m_trace.TakesLines()) {
        const int tagType = m_node.FindTagType(msg.m_strNode, msg.m_strTag);
        m_trace.Print(" *** TagType=" + std::to_string(tagType) + "\n");
    }

    const std::string *stateText = nullptr;
    switch (msg.m_nState) {
    case 1: stateText = &TxtLoLo; break;
    case 2: stateText = &TxtLo; break;
    case 3: stateText = &TxtHi; break;
    case 4: stateText = &TxtHiHi; break;
    default: break;
    }
    // Emptiness is tested before trimming: blanks alone still add one blank.
    if (stateText != nullptr && !stateText->empty())
        text = Prefixed(TrimWhiteSpace(*stateText), text);

    const std::string &directionText = msg.m_bComming ? TxtComming : TxtGoing;
    if (!directionText.empty())
        text = Prefixed(directionText, text);
    return text;
}

void CAlarmForwarder::RememberOpenCall(const std::string &callId)
{
    if (std::find(m_OpenCallIds.begin(), m_OpenCallIds.end(), callId) != m_OpenCallIds.end())
        return;
    m_OpenCallIds.push_back(callId);
    OnOpenCallRemembered(callId);
}

void CAlarmForwarder::ForgetOpenCall(const std::string &callId)
{
    const auto entry = std::find(m_OpenCallIds.begin(), m_OpenCallIds.end(), callId);
    if (entry != m_OpenCallIds.end())
        ForgetOpenCallAt(static_cast<std::size_t>(entry - m_OpenCallIds.begin()));
}

void CAlarmForwarder::ForgetOpenCallAt(std::size_t position)
{
    const std::string callId = m_OpenCallIds[position];
    m_OpenCallIds.erase(m_OpenCallIds.begin() + static_cast<std::ptrdiff_t>(position));
    OnOpenCallForgotten(callId);
    // The rounds of the sign step and the sweep go on with the entry that
    // was next.
    if (position < m_nSignCursor)
        --m_nSignCursor;
    if (position < m_nSweepCursor)
        --m_nSweepCursor;
}

void CAlarmForwarder::CheckFixAcknowledgements()
{
    // A short list is read from its first entry, up to the first acknowledged
    // one. A long one is read round from where the last call stopped: one
    // read per entry before the first acknowledged one would make every record
    // slower than the last in a flood of calls that are never acknowledged,
    // and on a real node every read is a round trip over the network.
    const bool wholeList = m_OpenCallIds.size() <= kSignReadsPerRecord;
    if (wholeList)
        m_nSignCursor = 0;
    for (std::size_t reads = 0; reads < kSignReadsPerRecord && !m_OpenCallIds.empty(); ++reads) {
        if (m_nSignCursor >= m_OpenCallIds.size()) {
            if (wholeList)
                return;
            m_nSignCursor = 0;
        }
        const CallLook look = LookAtOpenCall(m_nSignCursor);
        if (look == CallLook::Reported)
            return;
        if (look == CallLook::Open)
            ++m_nSignCursor;
    }
}

std::size_t CAlarmForwarder::SweepFixAcknowledgements(std::size_t maxReads,
                                                      const std::function<bool()> &timeUp)
{
    // Each entry is read at most once per sweep, however short the list.
    const std::size_t reads = std::min(maxReads, m_OpenCallIds.size());
    std::size_t done = 0;
    while (done < reads && !m_OpenCallIds.empty()) {
        if (timeUp && done > 0 && timeUp())
            break;
        if (m_nSweepCursor >= m_OpenCallIds.size())
            m_nSweepCursor = 0;
        ++done;
        if (LookAtOpenCall(m_nSweepCursor) == CallLook::Open)
            ++m_nSweepCursor;
    }
    return done;
}

CAlarmForwarder::CallLook CAlarmForwarder::LookAtOpenCall(std::size_t position)
{
    // A copy: the list may change while the command is with the server.
    const std::string callId = m_OpenCallIds[position];
    if (!MaySignCall(callId))
        return CallLook::Open;
    const NodeAndTag alarm = SplitCallId(callId);
    if (m_node.IsAlarmAcknowledged(alarm.node, alarm.tag)) {
        SendServerCommand((SignFixToNorvMode == 0 ? "[SignCid(" : "[AbortCid(") + callId + ")]");
        // An event handled during the hand-over may have removed entries,
        // this one included, so the entry is looked up again rather than
        // taken by its old position.
        ForgetOpenCall(callId);
        return CallLook::Reported;
    }
    // A failed read is no acknowledgement and the call stays open, except
    // when the node says the tag does not exist: then no read will ever
    // show it acknowledged, and it would be read for the rest of the run.
    if (m_node.GetLastFixStatus() == FIX_STATUS_TAG_NOT_FOUND) {
        WriteDiagnosticLines(
            {"FIX: Open call " + callId + " dropped: the node has no tag " + alarm.tag + "\n"});
        ReportProgramEvent(ProgramEvent::OpenCallDropped,
                           callId + " (the node has no tag " + alarm.tag + ")");
        ForgetOpenCall(callId);
        return CallLook::Dropped;
    }
    return CallLook::Open;
}

// The server echoes the call id as it reached the server, which the link to
// the server may have changed on the way (ReturnedServerText). The open call
// is the one that went out as the reported text: the entry itself when one
// is equal, else the entry that came back as it. A call id that is in no
// entry (a call from before a restart) is taken as received.
std::string CAlarmForwarder::OpenCallForEvent(const std::string &reportedCallId) const
{
    if (std::find(m_OpenCallIds.begin(), m_OpenCallIds.end(), reportedCallId) != m_OpenCallIds.end())
        return reportedCallId;
    for (const std::string &entry : m_OpenCallIds) {
        if (ReturnedServerText(entry) == reportedCallId)
            return entry;
    }
    return reportedCallId;
}

// A link that changes a text changes its bytes of 0x80 and above one by one,
// each into a form of its own (on the bus: the Windows-1252 character of a
// byte that is no part of valid UTF-8). This gives the bytes a returned text
// stands for when every such byte went out on its own, or false when it
// cannot have been made so.
bool CAlarmForwarder::SentBytesFor(const std::string &text, std::string &bytes) const
{
    std::array<std::string, 128> forms;
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        forms[static_cast<std::size_t>(byte - 0x80)] =
            ReturnedServerText(std::string(1, static_cast<char>(byte)));
    bytes.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            bytes += text[i++];
            continue;
        }
        std::size_t byte = 0;
        while (byte < forms.size()
               && (forms[byte].empty() || text.compare(i, forms[byte].size(), forms[byte]) != 0))
            ++byte;
        if (byte == forms.size())
            return false;
        bytes += static_cast<char>(0x80 + byte);
        i += forms[byte].size();
    }
    return true;
}

std::int32_t CAlarmForwarder::HandleEvent(const std::string &text)
{
    if (text.size() > kMaxEventLength) {
        WriteDiagnosticLines({"FIX: Event of " + std::to_string(text.size()) + " bytes ignored (longer than "
                              + std::to_string(kMaxEventLength) + ")\n"});
        ReportProgramEvent(ProgramEvent::EventIgnored,
                    std::to_string(text.size()) + " bytes, longer than "
                        + std::to_string(kMaxEventLength));
        return 0;
    }
    std::string reportedCallId;
    if (!MatchCallSignedEvent(text, reportedCallId) || !SignNorvToFix)
        return 0;

    if (HoldServerAcknowledgement(reportedCallId))
        return 0;
    AcknowledgeInNode(reportedCallId);
    return 0;
}

void CAlarmForwarder::AcknowledgeInNode(const std::string &reportedCallId)
{
    const std::string callId = OpenCallForEvent(reportedCallId);
    const NodeAndTag alarm = SplitCallId(callId);
    if (alarm.node.empty() || alarm.tag.empty())
        return;

    if (m_bDiagnose)
        WriteDiagnosticLines({"FIX: Sign Node=" + alarm.node + ", Tag=" + alarm.tag + "\n"});
    if (!m_node.AcknowledgeAlarm(alarm.node, alarm.tag) && callId == reportedCallId) {
        // Not an open call: it may still have gone out in other bytes that
        // the link changed (a call from before a restart), so those are
        // tried too.
        std::string bytes;
        if (SentBytesFor(callId, bytes) && bytes != callId) {
            const NodeAndTag original = SplitCallId(bytes);
            if (!original.node.empty() && !original.tag.empty())
                m_node.AcknowledgeAlarm(original.node, original.tag);
        }
    }
    ForgetOpenCall(callId);
}
