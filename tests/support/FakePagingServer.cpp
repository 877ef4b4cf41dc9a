/*
 * Shares one log between a factory and the servers it makes, so a test reads commands, sink
 * changes and releases in the order they happened. A call is logged before its outcome is decided,
 * so refused calls appear too. The factory must outlive its servers, which write to its log and
 * its pointer even while being destroyed.
 */
#include "tests/support/FakePagingServer.h"

FakePagingServer::~FakePagingServer()
{
    m_log.push_back("released");
    // The pointer may already name a newer server, which must stay.
    if (m_ppReleased != nullptr && *m_ppReleased == this)
        *m_ppReleased = nullptr;
}

std::string FakePagingServer::Command(const std::string &text)
{
    m_log.push_back("command " + text);
    if (m_bGone)
        throw CComError(RPC_E_DISCONNECTED, "the server has gone");
    if (onCommand)
        onCommand(text);
    if (FAILED(commandFailure))
        throw CComError(commandFailure, "command failed",
                        failureKind.value_or(ClassifyCommandFailure(commandFailure)));
    return {};
}

HRESULT FakePagingServer::Advise(IServerEvents *newSink, std::uint32_t *cookie)
{
    m_log.push_back("advise");
    // Runs before the checks, so a hook that calls Leave() makes this very call fail.
    if (onAdvise)
        onAdvise();
    if (newSink == nullptr || cookie == nullptr)
        return E_POINTER;
    if (m_bGone)
        return RPC_E_DISCONNECTED;
    if (FAILED(adviseResult))
        return adviseResult;
    *cookie = m_nNextCookie++;
    m_sinks[*cookie] = newSink;
    return S_OK;
}

HRESULT FakePagingServer::Unadvise(std::uint32_t cookie)
{
    m_log.push_back("unadvise " + std::to_string(cookie));
    // The sink goes even when the server has left; a second try with the same cookie gets
    // CONNECT_E_NOCONNECTION.
    if (m_sinks.erase(cookie) == 0)
        return CONNECT_E_NOCONNECTION;
    return m_bGone ? RPC_E_DISCONNECTED : S_OK;
}

std::int32_t FakePagingServer::FireEvent(const std::string &text)
{
    std::int32_t answer = -1;
    if (m_bGone)
        return answer;
    // A sink may revoke itself, or others, from its handler.
    const auto sinks = m_sinks;
    for (const auto &[cookie, sink] : sinks) {
        if (m_sinks.count(cookie) != 0)
            answer = sink->HandleEvent(text);
    }
    return answer;
}

void FakePagingServer::Leave()
{
    m_bGone = true;
}

HRESULT FakeServerFactory::Create(std::unique_ptr<IPagingServer> &server)
{
    ++creations;
    if (FAILED(createResult))
        return createResult;
    auto created = std::make_unique<FakePagingServer>(log, &last);
    created->onAdvise = onAdvise;
    // Set before the move empties created, and before the assignment releases an older server,
    // which then leaves this pointer alone.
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
