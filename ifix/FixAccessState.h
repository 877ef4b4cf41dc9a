#pragma once
// The access layer's process-wide values, shared by detection, the queue
// reader and the process database access. Internal to ifix/.
#include "ifix/FixLibraryAbi.h"
#include "platform/SharedLibrary.h"

#include <cstdint>
#include <string>

// The detection probes these in this order; the version list shows them so.
inline constexpr const char *kFixLibraryNames[FIX_LIBRARY_COUNT] = FIX_LIBRARY_NAMES;

struct CFixAccessState
{
    platform::SharedLibraryHandle m_hVdba = nullptr; // set while the node's libraries are loaded
    bool m_bIsIfix = false;                  // VDBA.DLL exports the queue entry point
    std::string m_strQueueName = "AlarmUserQueue1";
    std::int16_t m_nQueueNumber = 0;         // 64 or 96; 0 for a named queue
    int m_nLastStatus = 0;
    std::string m_strLoadFailure;            // see GetFixLoadFailure
    std::uintptr_t m_hMainWindow = 0; // handed to FixAnnounce and FixWithdraw

    // EDA.DLL and FIXTOOLS.DLL are bound on their first call after a
    // successful detection and released with VDBA.DLL.
    platform::SharedLibraryHandle m_hEda = nullptr;
    platform::SharedLibraryHandle m_hFixTools = nullptr;
    EdaReadFieldFn m_pEdaReadField = nullptr;
    EdaWriteFieldFn m_pEdaWriteField = nullptr;
    EdaListTagsFn m_pEdaListTags = nullptr;
    EdaTakeQueueItemFn m_pEdaTakeQueueItem = nullptr;
    EdaTakeNamedQueueItemFn m_pEdaTakeNamedQueueItem = nullptr;
    FixAnnounceFn m_pFixAnnounce = nullptr;
    FixWithdrawFn m_pFixWithdraw = nullptr;
    FixStatusTextFn m_pFixStatusText = nullptr;
    FixVersionFn m_pFixVersion = nullptr;
};

CFixAccessState &FixAccessState();

// Loads a library for the detection; when it is there but cannot be
// loaded, says why in m_strLoadFailure.
platform::SharedLibraryHandle LoadFixLibrary(CFixAccessState &state, const char *name);

// True while the detection's libraries are held loaded.
bool AreFixLibrariesLoaded();

// The entry points, bound on first use. nullptr while the layer is not loaded
// (no call may reach the libraries then) or when the function cannot be bound.
EdaReadFieldFn BindEdaReadField();
EdaWriteFieldFn BindEdaWriteField();
EdaListTagsFn BindEdaListTags();
EdaTakeQueueItemFn BindEdaTakeQueueItem();
EdaTakeNamedQueueItemFn BindEdaTakeNamedQueueItem();
FixAnnounceFn BindFixAnnounce();
FixWithdrawFn BindFixWithdraw();
FixStatusTextFn BindFixStatusText();
FixVersionFn BindFixVersion();
