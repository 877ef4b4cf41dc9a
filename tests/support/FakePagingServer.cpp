#include "tests/support/FakePagingServer.h"

FakePagingServer::~FakePagingServer() { m_log.push_back("released"); }

std::string FakePagingServer::Command(const std::string &text)
{
    m_log.push_back("command " + text);
    if (onCommand)
        onCommand(text);
    if (FAILED(commandFailure))
        throw CComError(commandFailure, "command failed");
    return "OK";
}

HRESULT FakePagingServer::Advise(IServerEvents *newSink, std::uint32_t *cookie)
{
    m_log.push_back("advise");
    if (onAdvise)
        onAdvise();
    if (FAILED(adviseResult))
        return adviseResult;
    sink = newSink;
    *cookie = 42;
    return S_OK;
}

HRESULT FakePagingServer::Unadvise(std::uint32_t cookie)
{
    m_log.push_back("unadvise " + std::to_string(cookie));
    sink = nullptr;
    return S_OK;
}

std::int32_t FakePagingServer::FireEvent(const std::string &text)
{
    return sink != nullptr ? sink->HandleEvent(text) : -1;
}

HRESULT FakeServerFactory::Create(std::unique_ptr<IPagingServer> &server)
{
    ++creations;
    if (FAILED(createResult))
        return createResult;
    auto created = std::make_unique<FakePagingServer>(log);
    created->onAdvise = onAdvise;
    last = created.get();
    server = std::move(created);
    return createResult;
}

std::vector<std::string> FakeServerFactory::Commands() const
{
    std::vector<std::string> commands;
    for (const std::string &entry : log) {
        if (entry.rfind("command ", 0) == 0)
            commands.push_back(entry.substr(8));
    }
    return commands;
}
