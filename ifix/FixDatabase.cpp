#include "ifix/FixAccess.h"
#include "ifix/FixAccessState.h"

#include <cstring>

namespace {

constexpr const char *kNewAlarmField = "B_NALM";
constexpr std::int16_t kFirstBlockType = 2;
constexpr std::int16_t kLastBlockType = 255;
constexpr std::size_t kTagNameRoom = 32;
// A 16-bit position can name no more tags than this; a library whose
// positions never end must not hold the poll cycle.
constexpr int kMaxListCallsPerType = 65536;
// The whole walk is bounded too: 254 types of 65,536 calls each would be 16.6
// million calls for one record with a library that lists without end. The
// bound lies well above the tag count of a large node database; only the
// tag-type trace line uses the result, so a walk cut short costs nothing else.
constexpr int kMaxListCallsPerWalk = 4 * kMaxListCallsPerType;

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
    EdaListTagsFn list = BindEdaListTags();
    if (list == nullptr)
        return -1;
    CFixAccessState &state = FixAccessState();
    int callsLeft = kMaxListCallsPerWalk;
    for (std::int16_t type = kFirstBlockType; type <= kLastBlockType && callsLeft > 0; ++type) {
        std::int16_t position = 0;
        for (int call = 0; call < kMaxListCallsPerType && callsLeft > 0; ++call) {
            --callsLeft;
            char name[kTagNameRoom] = {};
            std::int16_t delivered = 0;
            const std::int16_t before = position;
            state.m_nLastStatus = list(node.c_str(), name, 0, type, &position, 1, &delivered);
            if (state.m_nLastStatus != 0 || delivered == 0)
                break;
            if (std::string(name, ::strnlen(name, kTagNameRoom)) == tag)
                return type;
            // A list that does not move on would repeat the same name forever.
            if (position == before)
                break;
        }
    }
    return -1;
}
