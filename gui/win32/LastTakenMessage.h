#pragma once
// The message that the user-interface thread took from its queue last, seen
// through a message hook so that the loops of message boxes and modal
// dialogs count too. The Esc key reaches a dialog as the cancel command
// while its WM_KEYDOWN is the last message taken; a close request from
// outside does not.
#include <windows.h>

class CLastTakenMessage
{
public:
    // Watches the calling thread while the object lives (objects may nest).
    CLastTakenMessage();
    ~CLastTakenMessage();
    CLastTakenMessage(const CLastTakenMessage &) = delete;
    CLastTakenMessage &operator=(const CLastTakenMessage &) = delete;

    // 0 before the first message.
    static UINT Message();
};
