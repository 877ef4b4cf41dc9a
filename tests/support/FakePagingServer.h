#pragma once
// A paging server in memory. Everything it is asked goes into a shared log
// ("command <text>", "advise", "unadvise <cookie>", "released"); a command
// can fail with the COM error, and onCommand runs inside a command, where the
// real server may deliver events.
#include "server/PagingServer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class FakePagingServer : public IPagingServer
{
public:
    explicit FakePagingServer(std::vector<std::string> &log) : m_log(log) {}
    ~FakePagingServer() override;

    std::string Command(const std::string &text) override;
    HRESULT Advise(IServerEvents *sink, std::uint32_t *cookie) override;
    HRESULT Unadvise(std::uint32_t cookie) override;

    // Fires an event at the advised sink, as the server does.
    std::int32_t FireEvent(const std::string &text);

    HRESULT commandFailure = S_OK;  // a failing status makes every command throw
    HRESULT adviseResult = S_OK;
    std::function<void(const std::string &)> onCommand;
    std::function<void()> onAdvise;
    IServerEvents *sink = nullptr;

private:
    std::vector<std::string> &m_log;
};

class FakeServerFactory : public IPagingServerFactory
{
public:
    HRESULT Create(std::unique_ptr<IPagingServer> &server) override;

    // The commands handed over, in order.
    std::vector<std::string> Commands() const;

    HRESULT createResult = S_OK;
    std::function<void()> onAdvise;  // handed to every server created
    int creations = 0;
    FakePagingServer *last = nullptr;  // valid until "released" is logged
    std::vector<std::string> log;
};
