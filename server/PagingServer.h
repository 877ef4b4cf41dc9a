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

// How a command that was not simply taken ended. Only a server's own answer
// that it will not take the command is a refusal; no answer is none.
enum class CommandFailure
{
    // The server answered that it will not take the command.
    Refused,
    // The command never reached a server: none was there, it had gone, or
    // the link held the command back (an earlier call is still inside the
    // server, the server rejected the call before looking at it).
    NotSent,
    // The command reached the server but no answer came in time, or the
    // server went while it had it: it may have been carried out.
    MayHaveRun,
};

// What a failure status means for a command when the link says nothing more.
CommandFailure ClassifyCommandFailure(HRESULT hr);

// The error a failing server command raises.
class CComError : public std::runtime_error
{
public:
    CComError(HRESULT hr, const std::string &description)
        : CComError(hr, description, ClassifyCommandFailure(hr))
    {
    }
    CComError(HRESULT hr, const std::string &description, CommandFailure failure)
        : std::runtime_error(description)
        , m_hr(hr)
        , m_failure(failure)
    {
    }
    HRESULT Error() const { return m_hr; }
    CommandFailure Failure() const { return m_failure; }

private:
    HRESULT m_hr;
    CommandFailure m_failure;
};

// What became of a command whose wait ran out (CommandFailure::MayHaveRun).
enum class LateAnswer
{
    // Still inside the server: nothing after it is sent meanwhile.
    Awaited,
    // The server answered it after all and took it.
    Taken,
    // Not known to have been taken (no such command, it failed late, or the
    // link cannot tell): it is sent again.
    Unknown,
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
    // implementation may free it unread and return an empty text. A command
    // the server did not take throws CComError, which tells whether it was
    // refused, not sent, or may have run.
    virtual std::string Command(const std::string &text) = 0;
    // The fate of the last command that threw CommandFailure::MayHaveRun, as
    // far as the link knows now. Taken and Unknown are told once.
    virtual LateAnswer LastRunOutCommand() { return LateAnswer::Unknown; }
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
