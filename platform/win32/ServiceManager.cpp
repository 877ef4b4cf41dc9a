#include "platform/ServiceManager.h"

namespace platform {

// Windows starts the program from the user's autostart, with no service
// manager to tell; Windows Error Reporting restarts it (see the front end).
CServiceManager::CServiceManager() = default;
CServiceManager::~CServiceManager() = default;

bool CServiceManager::Notify(const std::string &)
{
    return false;
}

bool NotifySocket(const std::string &, const std::string &)
{
    return false;
}

} // namespace platform
