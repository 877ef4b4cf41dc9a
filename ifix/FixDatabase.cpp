#include "ifix/FixAccess.h"
#include "ifix/FixAccessState.h"
#include "ifix/FixTagListWalk.h"

namespace {

constexpr const char *kNewAlarmField = "B_NALM";

} // namespace

bool IsAlarmAcknowledged(const std::string &node, const std::string &tag)
{
    // Without the node nothing can be known, so nothing is reported acknowledged.
    EdaReadFieldFn read = BindEdaReadField();
    if (read == nullptr)
        return false;
    // A read that fails tells nothing about the alarm, so it does not count as
    // acknowledged: a node that is unreachable for a moment must not end every
    // open call at the paging server and stop the staff from being alerted.
    // The call stays open and is asked again at the next sign step.
    std::int32_t value = 0;
    const int status = read(node.c_str(), tag.c_str(), kNewAlarmField, &value);
    FixAccessState().m_nLastStatus = status;
    return status == 0 && value == 0;
}

bool AcknowledgeAlarm(const std::string &node, const std::string &tag)
{
    // Also reached from server events, which can come while nothing is loaded.
    EdaWriteFieldFn write = BindEdaWriteField();
    if (write == nullptr)
        return false;
    const std::int32_t acknowledged = 0;
    const int status = write(node.c_str(), tag.c_str(), kNewAlarmField, acknowledged,
                             static_cast<std::uint16_t>(FIX_WRITE_FLAGS));
    FixAccessState().m_nLastStatus = status;
    return status == 0;
}

int FindTagType(const std::string &node, const std::string &tag)
{
    CFixTagListWalk walk(node);
    std::string name;
    int type = -1;
    while (!walk.IsOver()) {
        if (walk.Step(name, type) && name == tag)
            return type;
    }
    return -1;
}
