/*
 * Asks Windows for the user's ANSI name; a failed call passes on an empty one.
 */
#include "platform/UserName.h"

#include <windows.h>

namespace platform {

std::string CurrentUserName()
{
    char name[257] = {};
    DWORD size = sizeof name;
    if (GetUserNameA(name, &size))
        return FileNameSafeUserName(name);
    return FileNameSafeUserName("");
}

} // namespace platform
