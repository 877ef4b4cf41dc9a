/*
 * Records the last message taken from the calling thread's queue through a WH_GETMESSAGE hook.
 * Hook, user count and message are thread-local, so each thread watches and reads only its own.
 */
#include "gui/win32/LastTakenMessage.h"

namespace {

thread_local HHOOK g_hook = nullptr;
thread_local int g_users = 0;
thread_local UINT g_lastMessage = 0;

LRESULT CALLBACK WatchMessages(int code, WPARAM wParam, LPARAM lParam)
{
    // PM_REMOVE leaves out messages that were only peeked at and are still in the queue.
    if (code == HC_ACTION && wParam == PM_REMOVE)
        g_lastMessage = reinterpret_cast<const MSG *>(lParam)->message;
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

} // namespace

CLastTakenMessage::CLastTakenMessage()
{
    // Only the outermost object sets the hook; nested ones just count.
    if (g_users++ == 0)
        g_hook = SetWindowsHookExW(WH_GETMESSAGE, WatchMessages, nullptr, GetCurrentThreadId());
}

CLastTakenMessage::~CLastTakenMessage()
{
    if (--g_users == 0 && g_hook != nullptr) {
        UnhookWindowsHookEx(g_hook);
        g_hook = nullptr;
    }
}

UINT CLastTakenMessage::Message()
{
    return g_lastMessage;
}
