#pragma once
// What the window logic needs of the paging server: create it (with a status
// number), hand it one command, connect and disconnect its events, release
// it. The links implement it: server/dbus over the session bus, server/com
// over COM on Windows; tests use fakes.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/WindowsNames.h"

// The error a failing server command raises.
class CComError : public std::runtime_error
{
public:
    CComError(HRESULT hr, const std::string &description)
        : std::runtime_error(description), m_hr(hr) {}
    HRESULT Error() const { return m_hr; }

private:
    HRESULT m_hr;
};

// Receives the server's events.
class IServerEvents
{
public:
    virtual ~IServerEvents() = default;
    virtual std::int32_t HandleEvent(const std::string &text) = 0;
};

// The server's automation interface.
class IPagingServer
{
public:
    virtual ~IPagingServer() = default;
    // Hands one command to the server. The program never uses the reply: an
    // implementation may free it unread and return an empty text. A failing
    // command throws CComError.
    virtual std::string Command(const std::string &text) = 0;
    // Connects a sink to the server's events; the cookie revokes it.
    virtual HRESULT Advise(IServerEvents *sink, std::uint32_t *cookie) = 0;
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;
    // How a text this link sent in a command comes back in the server's
    // events: the server echoes what reached it, and a link may have had to
    // change the text on its way there.
    virtual std::string ReturnedText(const std::string &sent) const = 0;
};

// Creates the server object. On failure `server` stays empty and the status
// tells why.
class IPagingServerFactory
{
public:
    virtual ~IPagingServerFactory() = default;
    virtual HRESULT Create(std::unique_ptr<IPagingServer> &server) = 0;
    // The same creation while the program runs, when the server it had has
    // gone or none could be made before: a poll tick waits for it, so the
    // whole creation may take no longer than one command may wait.
    virtual HRESULT CreateAgain(std::unique_ptr<IPagingServer> &server) { return Create(server); }
};
