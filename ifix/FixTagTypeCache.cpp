#include "ifix/FixTagTypeCache.h"

#include "ifix/FixTagListWalk.h"
#include "platform/TickCount.h"

#include <iterator>

namespace {

constexpr std::uint32_t kSecond = 1000;

} // namespace

CFixTagTypeCache::CFixTagTypeCache() : CFixTagTypeCache(platform::GetSystemTickCount) {}

CFixTagTypeCache::CFixTagTypeCache(TickSource tickCount, int listCallsPerSecond)
    : m_tickCount(std::move(tickCount))
    , m_nListCallsPerSecond(listCallsPerSecond)
{
}

CFixTagTypeCache::~CFixTagTypeCache() = default;

int CFixTagTypeCache::FindTagType(const std::string &node, const std::string &tag)
{
    if (auto known = m_nodes.find(node); known != m_nodes.end()) {
        if (auto found = known->second.types.find(tag); found != known->second.types.end())
            return found->second;
    }
    NodeTags *tags = TagsOf(node);
    if (tags == nullptr)
        return -1;

    // A pass that began before this look-up may have gone by the name before
    // it was added to the list: then one fresh pass follows, no more.
    bool freshPass = false;
    if (!tags->walk) {
        tags->walk = std::make_unique<CFixTagListWalk>(node);
        freshPass = true;
    }
    int result = -1;
    std::string name;
    int type = -1;
    for (;;) {
        if (tags->walk->IsOver()) {
            tags->walk.reset();
            if (freshPass)
                break;
            tags->walk = std::make_unique<CFixTagListWalk>(node);
            freshPass = true;
            continue;
        }
        if (!TakeListCall())
            break;
        if (!tags->walk->Step(name, type))
            continue;
        // The first sighting in a pass is the lowest type: the pass lists
        // the types in rising order.
        if (m_nNames < kMaxNames && tags->types.emplace(name, type).second)
            ++m_nNames;
        if (name == tag) {
            result = type;
            break;
        }
    }
    // A node that lists nothing keeps no entry once its pass is over.
    if (tags->types.empty() && !tags->walk)
        m_nodes.erase(node);
    return result;
}

void CFixTagTypeCache::Clear()
{
    m_nodes.clear();
    m_nNames = 0;
}

// At most m_nListCallsPerSecond list calls in each second counted from the
// first call after a quiet second.
bool CFixTagTypeCache::TakeListCall()
{
    const std::uint32_t now = m_tickCount();
    if (!m_bCounting || now - m_dwSecondStart >= kSecond) {
        m_bCounting = true;
        m_dwSecondStart = now;
        m_nCallsLeft = m_nListCallsPerSecond;
    }
    if (m_nCallsLeft <= 0)
        return false;
    --m_nCallsLeft;
    return true;
}

// The node's entry, made when there is room; nodes whose passes found no name
// make room first.
CFixTagTypeCache::NodeTags *CFixTagTypeCache::TagsOf(const std::string &node)
{
    if (auto it = m_nodes.find(node); it != m_nodes.end())
        return &it->second;
    if (m_nodes.size() >= kMaxNodes) {
        for (auto it = m_nodes.begin(); it != m_nodes.end();)
            it = it->second.types.empty() ? m_nodes.erase(it) : std::next(it);
        if (m_nodes.size() >= kMaxNodes)
            return nullptr;
    }
    return &m_nodes[node];
}
