// The notify socket of the service manager, spoken without libsystemd: one
// datagram per state, to a socket named by a path or, with a leading '@', by
// an abstract name.
#include "platform/ServiceManager.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A service manager's end: a datagram socket bound to the name.
class NotifyListener
{
public:
    // A failed bind shows only in `bound`, so each test asserts that before it sends. The name has
    // to fit sun_path together with its closing zero.
    explicit NotifyListener(const std::string &name)
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.data(), name.size());
        // An abstract name is as long as the address length says, so a trailing zero would become
        // part of it; a path is counted with its zero. With sun_path at offset 2, "@abc" gives 6
        // and "/tmp" gives 7.
        socklen_t length = offsetof(sockaddr_un, sun_path) + name.size();
        if (name[0] == '@')
            address.sun_path[0] = '\0';
        else
            ++length;
        bound = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) == 0;
    }
    ~NotifyListener() { ::close(m_fd); }

    // The next datagram, or "(none)" when none is waiting.
    std::string Next()
    {
        char buffer[256];
        // A Unix datagram is queued by the time its send returns, so nothing needs waiting for,
        // and a missing one cannot hang the test.
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        return got < 0 ? "(none)" : std::string(buffer, static_cast<std::size_t>(got));
    }

    bool bound = false;

private:
    int m_fd = -1;
};

std::string AbstractName()
{
    // The process id keeps test programs running side by side apart. Tests of one process share
    // the name, which is free again once the earlier listener has closed its socket.
    return "@quorvel-notify-test-" + std::to_string(::getpid());
}

TEST(NotifySocket, ReachesAPathSocket)
{
    TempDirectory dir("quorvel-notify");
    const std::string path = dir.Path() + "/notify";
    NotifyListener listener(path);
    ASSERT_TRUE(listener.bound);
    EXPECT_TRUE(platform::NotifySocket(path, "READY=1"));
    EXPECT_TRUE(platform::NotifySocket(path, "WATCHDOG=1"));
    EXPECT_EQ(listener.Next(), "READY=1");
    EXPECT_EQ(listener.Next(), "WATCHDOG=1");
    EXPECT_EQ(listener.Next(), "(none)");
}

TEST(NotifySocket, ReachesAnAbstractName)
{
    NotifyListener listener(AbstractName());
    ASSERT_TRUE(listener.bound);
    EXPECT_TRUE(platform::NotifySocket(AbstractName(), "WATCHDOG=1"));
    EXPECT_EQ(listener.Next(), "WATCHDOG=1");
}

TEST(NotifySocket, NamesThatAreNoSocketFail)
{
    EXPECT_FALSE(platform::NotifySocket("", "READY=1"));
    EXPECT_FALSE(platform::NotifySocket("relative/notify", "READY=1"));
    // 201 characters do not fit sun_path, which has 108 bytes on Linux; the next name fits but has
    // no socket behind it.
    EXPECT_FALSE(platform::NotifySocket("/" + std::string(200, 'x'), "READY=1"));
    EXPECT_FALSE(platform::NotifySocket("/nonexistent-dir/notify", "READY=1"));
}

TEST(ServiceManager, TakesTheSocketFromTheEnvironmentAndIsQuietWithout)
{
    NotifyListener listener(AbstractName());
    ASSERT_TRUE(listener.bound);
    ::setenv("NOTIFY_SOCKET", AbstractName().c_str(), 1);
    {
        platform::CServiceManager manager;
        EXPECT_TRUE(manager.Notify("READY=1"));
    }
    EXPECT_EQ(listener.Next(), "READY=1");

    ::unsetenv("NOTIFY_SOCKET");
    // Made after the variable is gone. The listener is still bound, so its "(none)" shows that
    // nothing went to the old name.
    platform::CServiceManager nobody;
    EXPECT_FALSE(nobody.Notify("WATCHDOG=1"));
    EXPECT_EQ(listener.Next(), "(none)");
}

} // namespace
