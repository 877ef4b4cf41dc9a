#pragma once
// A paging server in memory. Everything it is asked goes into a shared log
// ("command <text>", "advise", "unadvise <cookie>", "released"); a command
// can fail with the COM error, and onCommand runs inside a command, where the
// real server may deliver events. The contract tests in tests/server hold it
// to the D-Bus server on the real simulator.
#include "server/PagingServer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FakePagingServer : public IPagingServer
{
public:
    // released: cleared when this server is released.
    FakePagingServer(std::vector<std::string> &log, FakePagingServer **released = nullptr)
        : m_log(log)
        , m_ppReleased(released)
    {
    }
    ~FakePagingServer() override;

    // The reply is never used: like the D-Bus server, the fake gives none.
    std::string Command(const std::string &text) override;
    // Cookies count up from 42, one per sink.
    HRESULT Advise(IServerEvents *sink, std::uint32_t *cookie) override;
    HRESULT Unadvise(std::uint32_t cookie) override;
    // As it was sent, unless returnedText says otherwise (a link that changes
    // texts on their way, as the bus does).
    std::string ReturnedText(const std::string &sent) const override
    {
        return returnedText ? returnedText(sent) : sent;
    }

    // Fires an event at every advised sink, as the server does; the answer
    // of the last one, -1 when no sink is advised.
    std::int32_t FireEvent(const std::string &text);
    std::size_t AdvisedSinks() const { return m_sinks.size(); }
    // The server process ends: its sinks hear nothing more, and every later
    // call fails as with a server that has gone.
    void Leave();

    LateAnswer LastRunOutCommand() override { return lateAnswer; }

    HRESULT commandFailure = S_OK; // a failing status makes every command throw
    // How it fails: the link's classification of the status unless set.
    std::optional<CommandFailure> failureKind;
    LateAnswer lateAnswer = LateAnswer::Unknown;
    HRESULT adviseResult = S_OK;
    std::function<void(const std::string &)> onCommand;
    std::function<void()> onAdvise;
    std::function<std::string(const std::string &)> returnedText;

private:
    std::vector<std::string> &m_log;
    FakePagingServer **m_ppReleased;
    std::map<std::uint32_t, IServerEvents *> m_sinks;
    std::uint32_t m_nNextCookie = 42;
    bool m_bGone = false;
};

class FakeServerFactory : public IPagingServerFactory
{
public:
    HRESULT Create(std::unique_ptr<IPagingServer> &server) override;

    // The commands handed over, in order.
    std::vector<std::string> Commands() const;

    HRESULT createResult = S_OK;
    std::function<void()> onAdvise; // handed to every server created
    int creations = 0;
    FakePagingServer *last = nullptr; // the server made last; null once released
    std::vector<std::string> log;
};
