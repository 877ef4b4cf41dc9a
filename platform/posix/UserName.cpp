/*
 * Names the user by the passwd entry of the effective uid, or as "uid" and the number when none is
 * found, made file-name safe either way.
 */
#include "platform/UserName.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

std::string CurrentUserName()
{
    const uid_t uid = ::geteuid();
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
        && found->pw_name != nullptr)
        return FileNameSafeUserName(found->pw_name);
    return FileNameSafeUserName("uid" + std::to_string(uid));
}

} // namespace platform
