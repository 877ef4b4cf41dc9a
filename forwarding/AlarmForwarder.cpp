#include "forwarding/AlarmForwarder.h"

#include "forwarding/CallSignedEvent.h"
#include "forwarding/NodeAccess.h"
#include "forwarding/TraceOutput.h"
#include "forwarding/WhiteSpace.h"
#include "util/TextHelpers.h"

#include <algorithm>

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

void CAlarmForwarder::ForwardFixMessage(CFixMessage &msg)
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
        return;
    if (!msg.m_bComming && !TransferGoingMessages)
        return;

    std::string serverArea;
    if (!SelectServerArea(msg.m_strArea, TransferAreasAtoP != 0, serverArea))
        return;
    if (!PassesCondition(msg))
        return;

    const std::string text = BuildMessageText(msg);
    const int priority = UseMessagePriority ? msg.m_nPriority : 0;
    const std::string callId = msg.m_strNode + "|" + msg.m_strTag;

    if (SignFixToNorv)
        RememberOpenCall(callId);

    SendServerCommand("[send2(\"" + QuotableText(serverArea) + "\",\"" + QuotableText(text) + "\",\"\","
                      + std::to_string(priority) + ",\"Quorvel\",\"" + callId + "\",)]");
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
    // it reaches the trace server only while the channel is open.
    const int tagType = m_node.FindTagType(msg.m_strNode, msg.m_strTag);
    m_trace.Print(" *** TagType=" + std::to_string(tagType) + "\n");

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
    if (std::find(m_OpenCallIds.begin(), m_OpenCallIds.end(), callId) == m_OpenCallIds.end())
        m_OpenCallIds.push_back(callId);
}

void CAlarmForwarder::ForgetOpenCall(const std::string &callId)
{
    const auto entry = std::find(m_OpenCallIds.begin(), m_OpenCallIds.end(), callId);
    if (entry != m_OpenCallIds.end())
        m_OpenCallIds.erase(entry);
}

void CAlarmForwarder::CheckFixAcknowledgements()
{
    for (std::size_t i = 0; i < m_OpenCallIds.size(); ++i) {
        // A copy: the list may change while the command is with the server.
        const std::string callId = m_OpenCallIds[i];
        const NodeAndTag alarm = SplitCallId(callId);
        if (!m_node.IsAlarmAcknowledged(alarm.node, alarm.tag))
            continue;

        SendServerCommand((SignFixToNorvMode == 0 ? "[SignCid(" : "[AbortCid(") + callId + ")]");
        // An event handled during the hand-over may have removed entries, this
        // one included, so the entry is looked up again rather than taken by
        // its old position.
        ForgetOpenCall(callId);
        return;
    }
}

std::int32_t CAlarmForwarder::HandleEvent(const std::string &text)
{
    std::string callId;
    if (!MatchCallSignedEvent(text, callId) || !SignNorvToFix)
        return 0;

    const NodeAndTag alarm = SplitCallId(callId);
    if (alarm.node.empty() || alarm.tag.empty())
        return 0;

    if (m_bDiagnose)
        WriteDiagnosticLines({"FIX: Sign Node=" + alarm.node + ", Tag=" + alarm.tag + "\n"});
    m_node.AcknowledgeAlarm(alarm.node, alarm.tag);
    ForgetOpenCall(callId);
    return 0;
}
