/*
 * Lets a program without a console of its own print to the one it was started from, while output
 * already redirected to a file or pipe keeps its target.
 */
#include "gui/win32/ParentConsole.h"

#include <windows.h>

#include <cstdio>

namespace {

bool HasOutput(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

void ConnectToParentConsole()
{
    if (HasOutput(STD_OUTPUT_HANDLE) && HasOutput(STD_ERROR_HANDLE))
        return;
    // Fails when the parent has no console; the streams then stay as they are.
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    // Each stream is tested separately, so with only stdout redirected just stderr goes to the
    // console.
    if (!HasOutput(STD_OUTPUT_HANDLE))
        (void)std::freopen("CONOUT$", "w", stdout);
    if (!HasOutput(STD_ERROR_HANDLE))
        (void)std::freopen("CONOUT$", "w", stderr);
}
