#include "ifix/FixAccessState.h"

namespace {

// One function of a node library: its ordinal, by which Windows binds it, and
// its name, by which Linux does.
struct FixExport
{
    unsigned ordinal;
    const char *name;
};

// The node libraries' exports: the one table of their ordinals.
constexpr FixExport kEdaReadField{1, "EdaReadField"};
constexpr FixExport kEdaWriteField{2, "EdaWriteField"};
constexpr FixExport kEdaListTags{3, "EdaListTags"};
constexpr FixExport kEdaTakeQueueItem{4, "EdaTakeQueueItem"};
constexpr FixExport kEdaTakeNamedQueueItem{5, "EdaTakeNamedQueueItem"};
constexpr FixExport kFixAnnounce{1, "FixAnnounce"};
constexpr FixExport kFixWithdraw{2, "FixWithdraw"};
constexpr FixExport kFixStatusText{3, "FixStatusText"};
constexpr FixExport kFixVersion{4, "FixVersion"};

// Loads the library on first need (the same search as the detection) and
// looks the function up once; both stay until the layer is unloaded.
template <typename Function>
Function Bind(platform::SharedLibraryHandle &library, const char *libraryName, Function &cached,
              const FixExport &function)
{
    if (!AreFixLibrariesLoaded())
        return nullptr;
    if (cached != nullptr)
        return cached;
    if (library == nullptr)
        library = platform::LoadSharedLibrary(libraryName);
    if (library == nullptr)
        return nullptr;
    cached = reinterpret_cast<Function>(
        platform::GetSharedLibraryExport(library, function.ordinal, function.name));
    return cached;
}

} // namespace

CFixAccessState &FixAccessState()
{
    static CFixAccessState state;
    return state;
}

bool AreFixLibrariesLoaded() { return FixAccessState().m_hVdba != nullptr; }

EdaReadFieldFn BindEdaReadField()
{
    auto &s = FixAccessState();
    return Bind(s.m_hEda, FIX_EDA_LIBRARY, s.m_pEdaReadField, kEdaReadField);
}

EdaWriteFieldFn BindEdaWriteField()
{
    auto &s = FixAccessState();
    return Bind(s.m_hEda, FIX_EDA_LIBRARY, s.m_pEdaWriteField, kEdaWriteField);
}

EdaListTagsFn BindEdaListTags()
{
    auto &s = FixAccessState();
    return Bind(s.m_hEda, FIX_EDA_LIBRARY, s.m_pEdaListTags, kEdaListTags);
}

EdaTakeQueueItemFn BindEdaTakeQueueItem()
{
    auto &s = FixAccessState();
    return Bind(s.m_hEda, FIX_EDA_LIBRARY, s.m_pEdaTakeQueueItem, kEdaTakeQueueItem);
}

EdaTakeNamedQueueItemFn BindEdaTakeNamedQueueItem()
{
    auto &s = FixAccessState();
    return Bind(s.m_hEda, FIX_EDA_LIBRARY, s.m_pEdaTakeNamedQueueItem, kEdaTakeNamedQueueItem);
}

FixAnnounceFn BindFixAnnounce()
{
    auto &s = FixAccessState();
    return Bind(s.m_hFixTools, FIX_TOOLS_LIBRARY, s.m_pFixAnnounce, kFixAnnounce);
}

FixWithdrawFn BindFixWithdraw()
{
    auto &s = FixAccessState();
    return Bind(s.m_hFixTools, FIX_TOOLS_LIBRARY, s.m_pFixWithdraw, kFixWithdraw);
}

FixStatusTextFn BindFixStatusText()
{
    auto &s = FixAccessState();
    return Bind(s.m_hFixTools, FIX_TOOLS_LIBRARY, s.m_pFixStatusText, kFixStatusText);
}

FixVersionFn BindFixVersion()
{
    auto &s = FixAccessState();
    return Bind(s.m_hFixTools, FIX_TOOLS_LIBRARY, s.m_pFixVersion, kFixVersion);
}
