#include "ifix/FixAccessState.h"

namespace {

// Loads the library on first need (the same search as the detection) and
// looks the function up once; both stay until the layer is unloaded.
template <typename Function>
Function Bind(SharedLibraryHandle &library, const char *libraryName, Function &cached,
              const char *symbol)
{
    if (!AreFixLibrariesLoaded())
        return nullptr;
    if (cached != nullptr)
        return cached;
    if (library == nullptr)
        library = LoadSharedLibrary(libraryName);
    if (library == nullptr)
        return nullptr;
    cached = reinterpret_cast<Function>(GetSharedLibrarySymbol(library, symbol));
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
    return Bind(s.m_hEda, FIX_EDA_LIBRARY, s.m_pEdaReadField, "EdaReadField");
}

EdaWriteFieldFn BindEdaWriteField()
{
    auto &s = FixAccessState();
    return Bind(s.m_hEda, FIX_EDA_LIBRARY, s.m_pEdaWriteField, "EdaWriteField");
}

EdaListTagsFn BindEdaListTags()
{
    auto &s = FixAccessState();
    return Bind(s.m_hEda, FIX_EDA_LIBRARY, s.m_pEdaListTags, "EdaListTags");
}

EdaTakeQueueItemFn BindEdaTakeQueueItem()
{
    auto &s = FixAccessState();
    return Bind(s.m_hEda, FIX_EDA_LIBRARY, s.m_pEdaTakeQueueItem, "EdaTakeQueueItem");
}

EdaTakeNamedQueueItemFn BindEdaTakeNamedQueueItem()
{
    auto &s = FixAccessState();
    return Bind(s.m_hEda, FIX_EDA_LIBRARY, s.m_pEdaTakeNamedQueueItem, "EdaTakeNamedQueueItem");
}

FixAnnounceFn BindFixAnnounce()
{
    auto &s = FixAccessState();
    return Bind(s.m_hFixTools, FIX_TOOLS_LIBRARY, s.m_pFixAnnounce, "FixAnnounce");
}

FixWithdrawFn BindFixWithdraw()
{
    auto &s = FixAccessState();
    return Bind(s.m_hFixTools, FIX_TOOLS_LIBRARY, s.m_pFixWithdraw, "FixWithdraw");
}

FixStatusTextFn BindFixStatusText()
{
    auto &s = FixAccessState();
    return Bind(s.m_hFixTools, FIX_TOOLS_LIBRARY, s.m_pFixStatusText, "FixStatusText");
}

FixVersionFn BindFixVersion()
{
    auto &s = FixAccessState();
    return Bind(s.m_hFixTools, FIX_TOOLS_LIBRARY, s.m_pFixVersion, "FixVersion");
}
