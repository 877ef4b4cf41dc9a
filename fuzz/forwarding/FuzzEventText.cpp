// Hands arbitrary event texts to the acknowledgement handling, as a paging
// server may send them: with a list of open calls (some with bytes that are
// not valid UTF-8), signing towards the node on and diagnostics on.
#include "forwarding/AlarmForwarder.h"
#include "forwarding/NodeAccess.h"
#include "forwarding/TraceOutput.h"
#include "util/ValidUtf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class QuietNode : public INodeAccess
{
public:
    bool LoadFixLibraries() override { return true; }
    void UnloadFixLibraries() override {}
    std::string GetFixVersionText() override { return {}; }
    int GetLastFixStatus() override { return status; }
    std::string GetFixStatusText() override { return {}; }
    std::string GetFixLoadFailure() override { return {}; }
    void SetAlarmQueue(const std::string &) override {}
    bool ReadAlarmQueue(CFixMessageArray &) override { return false; }
    bool IsAlarmAcknowledged(const std::string &, const std::string &) override { return false; }
    bool AcknowledgeAlarm(const std::string &node, const std::string &tag) override
    {
        if (node.empty() || tag.empty())
            std::abort();  // never asked for an alarm without node or tag
        status = static_cast<int>(tag.size() % 2) * 1102;
        return status == 0;
    }
    int FindTagType(const std::string &, const std::string &) override { return -1; }
    std::string GetFixDllVersions() override { return {}; }

    int status = 0;
};

class QuietTrace : public ITraceOutput
{
public:
    std::uint32_t Connect() override { return 0; }
    void BeginLine(std::uint32_t) override {}
    void Print(const std::string &) override {}
};

class Forwarder : public CAlarmForwarder
{
public:
    using CAlarmForwarder::CAlarmForwarder;
    bool SendServerCommand(const std::string &) override { return true; }
    // As the bus gives texts back, so that the widest mapping is fuzzed.
    std::string ReturnedServerText(const std::string &sent) const override
    {
        return ToValidUtf8(sent);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QuietNode node;
    QuietTrace trace;
    Forwarder forwarder(node, trace);
    forwarder.SignNorvToFix = 1;
    forwarder.SignFixToNorv = 1;
    forwarder.m_bDiagnose = true;
    forwarder.m_OpenCallIds = {"SCADA1|T1", "S|T\xC4", "S|\x80\xE9x", "S|T\xC3\x84", "A|B|C"};
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (forwarder.HandleEvent(text) != 0)
        std::abort();
    if (forwarder.m_OpenCallIds.size() < 4)
        std::abort();  // one event removes at most one open call
    forwarder.CheckFixAcknowledgements();
    return 0;
}
