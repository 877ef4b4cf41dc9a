#include "platform/ServiceManager.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// The address of a notify socket; false when the name does not fit one.
bool NotifyAddress(const std::string &socketName, sockaddr_un &address, socklen_t &length)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    const bool abstract = !socketName.empty() && socketName[0] == '@';
    const bool path = !socketName.empty() && socketName[0] == '/';
    if ((!abstract && !path) || socketName.size() > sizeof(address.sun_path)
        || (path && socketName.size() == sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, socketName.data(), socketName.size());
    // An abstract name starts with a NUL byte and is not NUL-terminated.
    if (abstract)
        address.sun_path[0] = '\0';
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketName.size()
                                    + (abstract ? 0 : 1));
    return true;
}

bool SendState(int fd, const std::string &socketName, const std::string &state)
{
    sockaddr_un address;
    socklen_t length = 0;
    if (fd < 0 || !NotifyAddress(socketName, address, length))
        return false;
    ssize_t sent;
    do {
        sent = ::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                        reinterpret_cast<const sockaddr *>(&address), length);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(state.size());
}

int OpenDatagramSocket()
{
    return ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

} // namespace

CServiceManager::CServiceManager()
{
    if (const char *name = std::getenv("NOTIFY_SOCKET"))
        m_strSocket = name;
    if (!m_strSocket.empty())
        m_nSocket = OpenDatagramSocket();
}

CServiceManager::~CServiceManager()
{
    if (m_nSocket >= 0)
        ::close(m_nSocket);
}

bool CServiceManager::Notify(const std::string &state)
{
    return SendState(m_nSocket, m_strSocket, state);
}

bool NotifySocket(const std::string &socketName, const std::string &state)
{
    const int fd = OpenDatagramSocket();
    const bool sent = SendState(fd, socketName, state);
    if (fd >= 0)
        ::close(fd);
    return sent;
}

} // namespace platform
