#pragma once
// The service manager that started the program and watches it: on Linux
// systemd's notify socket (the datagram protocol of sd_notify, spoken here so
// that no library is needed), where the unit asks for it; on Windows there is
// none (the restart after a crash is registered by the front end).
#include <string>

namespace platform {

class IServiceManager
{
public:
    virtual ~IServiceManager() = default;
    // One state line such as "READY=1" or "WATCHDOG=1". False when nobody
    // listens or the message could not be sent; the caller goes on.
    virtual bool Notify(const std::string &state) = 0;
};

class CServiceManager : public IServiceManager
{
public:
    // Takes the socket from NOTIFY_SOCKET as the program was started with.
    CServiceManager();
    ~CServiceManager() override;
    CServiceManager(const CServiceManager &) = delete;
    CServiceManager &operator=(const CServiceManager &) = delete;

    bool Notify(const std::string &state) override;

private:
    std::string m_strSocket;
    [[maybe_unused]] int m_nSocket = -1;
};

// Sends one state to a notify socket: a path, or an abstract name written
// with a leading '@'. False when it could not be sent.
bool NotifySocket(const std::string &socketName, const std::string &state);

} // namespace platform
