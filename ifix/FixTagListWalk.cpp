#include "ifix/FixTagListWalk.h"

#include "ifix/FixAccessState.h"

#include <cstring>

namespace {

constexpr std::int16_t kFirstBlockType = 2;
constexpr std::int16_t kLastBlockType = 255;
constexpr std::size_t kTagNameRoom = 32;
// A 16-bit position can name no more tags than this; a library whose
// positions never end must not hold the poll cycle.
constexpr int kMaxListCallsPerType = 65536;
// The whole pass is bounded too: 254 types of 65,536 calls each would be 16.6
// million calls with a library that lists without end. The bound lies well
// above the tag count of a large node database; only the tag-type trace line
// uses the result, so a pass cut short costs nothing else.
constexpr int kMaxListCallsPerWalk = 4 * kMaxListCallsPerType;

} // namespace

CFixTagListWalk::CFixTagListWalk(std::string node)
    : m_strNode(std::move(node))
    , m_nType(kFirstBlockType)
    , m_nCallsLeft(kMaxListCallsPerWalk)
{
}

bool CFixTagListWalk::Step(std::string &name, int &type)
{
    if (m_bOver)
        return false;
    EdaListTagsFn list = BindEdaListTags();
    if (list == nullptr) {
        m_bOver = true;
        return false;
    }
    --m_nCallsLeft;
    ++m_nCallsInType;
    char listed[kTagNameRoom] = {};
    std::int16_t delivered = 0;
    const std::int16_t before = m_nPosition;
    const int status = list(m_strNode.c_str(), listed, 0, m_nType, &m_nPosition, 1, &delivered);
    FixAccessState().m_nLastStatus = status;
    const bool gotName = status == 0 && delivered != 0;
    if (gotName) {
        name.assign(listed, ::strnlen(listed, kTagNameRoom));
        type = m_nType;
    }
    // A list that does not move on would repeat the same name forever.
    if (!gotName || m_nPosition == before || m_nCallsInType >= kMaxListCallsPerType)
        NextType();
    if (m_nCallsLeft <= 0)
        m_bOver = true;
    return gotName;
}

void CFixTagListWalk::NextType()
{
    m_nPosition = 0;
    m_nCallsInType = 0;
    if (m_nType == kLastBlockType)
        m_bOver = true;
    else
        ++m_nType;
}
