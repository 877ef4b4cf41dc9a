#pragma once
// The tag-type look-up of the running program. Walking the node's tag list
// for every alarm record costs one list call per name the walk passes, which
// a large node cannot afford ten times a tick. So every name a walk passes is
// kept with the type it was first listed under (node, tag -> type); the list
// is walked again only for a name not yet known, and a walk takes at most
// kListCallsPerSecond calls a second, going on where it stopped at the next
// look-up. A name not found within that gives -1 for now.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

class CFixTagListWalk;

class CFixTagTypeCache
{
public:
    using TickSource = std::function<std::uint32_t()>;

    static constexpr int kListCallsPerSecond = 4096;
    // Bounds on what is kept, whatever the node's libraries list.
    static constexpr std::size_t kMaxNames = 262144;
    static constexpr std::size_t kMaxNodes = 64;

    // Counts the seconds on the system's tick count.
    CFixTagTypeCache();
    // tickCount gives milliseconds; it must be set.
    explicit CFixTagTypeCache(TickSource tickCount, int listCallsPerSecond = kListCallsPerSecond);
    ~CFixTagTypeCache();
    CFixTagTypeCache(const CFixTagTypeCache &) = delete;
    CFixTagTypeCache &operator=(const CFixTagTypeCache &) = delete;

    // The lowest block type the node lists the tag under, -1 when it is not
    // listed or not found yet.
    int FindTagType(const std::string &node, const std::string &tag);
    // Forgets every name and stops every walk (the libraries were unloaded).
    void Clear();

private:
    struct NodeTags
    {
        std::unordered_map<std::string, int> types;
        std::unique_ptr<CFixTagListWalk> walk; // the pass in progress, if any
    };

    bool TakeListCall();
    NodeTags *TagsOf(const std::string &node);

    TickSource m_tickCount;
    int m_nListCallsPerSecond;
    std::map<std::string, NodeTags> m_nodes;
    std::size_t m_nNames = 0;
    std::uint32_t m_dwSecondStart = 0;
    int m_nCallsLeft = 0;
    bool m_bCounting = false;
};
