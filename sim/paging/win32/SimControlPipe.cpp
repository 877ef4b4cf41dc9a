/*
 * Carries operator commands from a client process to the serving one over a named pipe, one
 * request and one answer per connection. On the serving side Open makes the pipe and Listen starts
 * an overlapped connect; once Event() is signalled, Serve reads the words, has Carry run them on
 * the service, writes the answer and listens again. On the client side RunSimControl sends the
 * words and turns the answer into printed text and an exit status. WakeSim bypasses the pipe and
 * sets a named event. Serve's reads and writes share one I/O event, so they must run one at a
 * time.
 */
#include "SimControlPipe.h"

#include "SimService.h"
#include "SimText.h"

#include <cstdio>

namespace {

// The server answers within its own waits for the sinks; this guards only
// against a server that has hung.
constexpr DWORD kClientWaitMs = 15000;
// Limits each single read or write in Serve, not the whole exchange.
constexpr DWORD kServerIoMs = 2000;
constexpr DWORD kBufferSize = 65536;

// Escapes each entry before joining, so the line breaks in the result only separate entries.
std::string JoinLines(const std::vector<std::string> &lines, const std::string &none)
{
    if (lines.empty())
        return none;
    std::string text;
    for (const std::string &line : lines)
        text += (text.empty() ? "" : "\n") + EscapeForLog(line);
    return text;
}

void Print(std::FILE *stream, const std::string &utf8)
{
    const std::string text = AnsiFromUtf8(utf8 + "\n");
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

} // namespace

CSimControlServer::CSimControlServer()
{
    m_connected.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hIoEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CSimControlServer::~CSimControlServer()
{
    if (m_hPipe != INVALID_HANDLE_VALUE) {
        // A connect may still be pending, so the pipe is cancelled and closed before the event
        // that this connect would signal.
        CancelIo(m_hPipe);
        CloseHandle(m_hPipe);
    }
    CloseHandle(m_connected.hEvent);
    CloseHandle(m_hIoEvent);
}

bool CSimControlServer::Open(std::string &error)
{
    // Only one instance may exist, and creation fails if the name is already in use, so two
    // simulators cannot both serve. While one client is being answered, others find the pipe busy.
    m_hPipe = CreateNamedPipeW(kSimPipeName, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                               PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                               kBufferSize, kBufferSize, 0, nullptr);
    if (m_hPipe == INVALID_HANDLE_VALUE) {
        error = "cannot make the control pipe (error " + std::to_string(GetLastError())
            + "); is another norvicaster-sim running?";
        return false;
    }
    return Listen();
}

bool CSimControlServer::Listen()
{
    ResetEvent(m_connected.hEvent);
    if (ConnectNamedPipe(m_hPipe, &m_connected))
        return true;
    // A pending connect signals the event later by itself. A client that connected before this
    // call gives ERROR_PIPE_CONNECTED with nothing left pending, so the event must be set by hand
    // or Serve would not be called for it.
    const DWORD error = GetLastError();
    if (error == ERROR_PIPE_CONNECTED) {
        SetEvent(m_connected.hEvent);
        return true;
    }
    return error == ERROR_IO_PENDING;
}

bool CSimControlServer::WaitIo(OVERLAPPED &io, DWORD &bytes, DWORD timeoutMs)
{
    if (WaitForSingleObject(io.hEvent, timeoutMs) != WAIT_OBJECT_0) {
        // The cancelled operation is waited for, because the OVERLAPPED and the buffer belong to
        // the caller and must outlive any write the system still makes to them.
        CancelIo(m_hPipe);
        GetOverlappedResult(m_hPipe, &io, &bytes, TRUE);
        return false;
    }
    return GetOverlappedResult(m_hPipe, &io, &bytes, FALSE) != FALSE;
}

bool CSimControlServer::Serve(CSimService &service)
{
    // The request: one message, read in pieces if it is long.
    std::string request;
    std::vector<char> buffer(kBufferSize);
    for (;;) {
        OVERLAPPED io{};
        io.hEvent = m_hIoEvent;
        ResetEvent(m_hIoEvent);
        DWORD bytes = 0;
        BOOL done = ReadFile(m_hPipe, buffer.data(), kBufferSize, &bytes, &io);
        DWORD error = done ? ERROR_SUCCESS : GetLastError();
        if (!done && error == ERROR_IO_PENDING) {
            done = WaitIo(io, bytes, kServerIoMs);
            error = done ? ERROR_SUCCESS : GetLastError();
        }
        // A message longer than the buffer reports ERROR_MORE_DATA with the buffer full: 70000
        // bytes take one read of 65536 and a second of 4464, which ends the loop.
        if (done || error == ERROR_MORE_DATA)
            request.append(buffer.data(), bytes);
        if (done)
            break;
        if (error != ERROR_MORE_DATA) {
            // A timeout or any other error drops what was read so far, so no partial command is
            // carried out.
            request.clear();
            break;
        }
    }

    bool quit = false;
    if (!request.empty()) {
        std::vector<std::string> words;
        std::size_t start = 0;
        for (std::size_t i = 0; i < request.size(); ++i) {
            // Each NUL ends a word, so two in a row give an empty word, and bytes after the last
            // NUL are ignored.
            if (request[i] == '\0') {
                words.push_back(request.substr(start, i - start));
                start = i + 1;
            }
        }
        int status = 0;
        std::string out;
        Carry(service, words, status, out, quit);
        // RunSimControl takes the first character as the status, so the status must stay within 0
        // to 9.
        const std::string answer = std::to_string(status) + out;
        OVERLAPPED io{};
        io.hEvent = m_hIoEvent;
        ResetEvent(m_hIoEvent);
        DWORD bytes = 0;
        if (!WriteFile(m_hPipe, answer.data(), static_cast<DWORD>(answer.size()), &bytes, &io)
            && GetLastError() == ERROR_IO_PENDING)
            WaitIo(io, bytes, kServerIoMs);
        // Disconnecting throws away what the client has not read yet: wait
        // until it has read and closed its end.
        char rest = 0;
        ResetEvent(m_hIoEvent);
        OVERLAPPED end{};
        end.hEvent = m_hIoEvent;
        if (!ReadFile(m_hPipe, &rest, 1, &bytes, &end) && GetLastError() == ERROR_IO_PENDING)
            WaitIo(end, bytes, kServerIoMs);
    }
    DisconnectNamedPipe(m_hPipe);
    if (!quit)
        Listen();
    return quit;
}

void CSimControlServer::Carry(CSimService &service, const std::vector<std::string> &words, int &status,
                              std::string &out, bool &quit)
{
    SimOptions options;
    std::string error;
    // The words go through the same parser as a command line, so an action that is valid there but
    // not meant for a running server must be refused here.
    if (!ParseSimOptions(words, SimPlatform::Com, EnvironmentUtf8, options, error)
        || !IsControlAction(options.action)) {
        status = 2;
        out = error.empty() ? "not a control command" : error;
        return;
    }
    status = 0;
    switch (options.action) {
    case SimAction::Ack:
        status = service.Ack(options.strCallId, options.strBy, options.strTime, options.bOnNextCommand, out);
        break;
    case SimAction::Event:
        status = service.Fire(options.strEventText, options.bOnNextCommand, out);
        break;
    case SimAction::Fail:
        service.SetFail(options.bFail, options.nFailStatus);
        out = options.bFail ? "every command now fails" : "commands succeed again";
        break;
    case SimAction::Hang:
        service.SetHang(options.hangStep, options.nHangMs);
        out = "the next " + SimStepName(options.hangStep) + " sleeps "
            + std::to_string(options.nHangMs) + " ms without pumping messages";
        break;
    case SimAction::Delay:
        service.SetDelay(options.nDelayMs);
        out = options.nDelayMs == 0 ? "commands are answered at once"
                                    : "commands are answered after " + std::to_string(options.nDelayMs) + " ms";
        break;
    case SimAction::Calls:
        out = JoinLines(service.Calls(), "no calls");
        break;
    case SimAction::Commands:
        out = JoinLines(service.Commands(), "no commands");
        break;
    case SimAction::Sinks:
        out = JoinLines(service.Sinks(), "no sinks");
        break;
    case SimAction::Quit:
        out = "norvicaster-sim is stopping";
        // Only raises the flag: Serve still writes the answer before it returns true.
        quit = true;
        break;
    default:
        status = 2;
        break;
    }
}

int RunSimControl(const std::vector<std::string> &words)
{
    HANDLE pipe = INVALID_HANDLE_VALUE;
    const ULONGLONG deadline = GetTickCount64() + kClientWaitMs;
    for (;;) {
        pipe = CreateFileW(kSimPipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE)
            break;
        const DWORD error = GetLastError();
        // WaitNamedPipeW does not reserve the pipe, and another client may take it first; hence
        // the return to CreateFileW until the deadline has passed.
        if (error == ERROR_PIPE_BUSY && GetTickCount64() < deadline) {
            WaitNamedPipeW(kSimPipeName, 1000);
            continue;
        }
        Print(stderr, error == ERROR_FILE_NOT_FOUND ? "norvicaster-sim: no norvicaster-sim is running"
                                                    : "norvicaster-sim: cannot reach the running server (error "
                          + std::to_string(error) + ")");
        return 1;
    }
    // A client handle starts in byte mode, where a long answer would not report ERROR_MORE_DATA
    // and the loop below would stop after the first piece.
    DWORD mode = PIPE_READMODE_MESSAGE;
    SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
    std::string request;
    for (const std::string &word : words)
        request += word + '\0';
    DWORD bytes = 0;
    if (!WriteFile(pipe, request.data(), static_cast<DWORD>(request.size()), &bytes, nullptr)) {
        Print(stderr, "norvicaster-sim: the running server did not take the command");
        CloseHandle(pipe);
        return 1;
    }
    std::string answer;
    std::vector<char> buffer(kBufferSize);
    for (;;) {
        const BOOL done = ReadFile(pipe, buffer.data(), kBufferSize, &bytes, nullptr);
        if (done || GetLastError() == ERROR_MORE_DATA)
            answer.append(buffer.data(), bytes);
        if (done || GetLastError() != ERROR_MORE_DATA)
            break;
    }
    CloseHandle(pipe);
    // An answer holds at least the status digit, so reading nothing means that the connection
    // ended first.
    if (answer.empty()) {
        Print(stderr, "norvicaster-sim: norvicaster-sim did not answer");
        return 1;
    }
    // "2not a control command" gives status 2 and the text after the digit.
    const int status = answer[0] - '0';
    const std::string text = answer.substr(1);
    if (status == 0)
        Print(stdout, text);
    else
        Print(stderr, "norvicaster-sim: " + text);
    return status;
}

int WakeSim()
{
    HANDLE wake = OpenEventW(EVENT_MODIFY_STATE, FALSE, kSimWakeEventName);
    if (wake == nullptr) {
        Print(stderr, "norvicaster-sim: no norvicaster-sim is running");
        return 1;
    }
    SetEvent(wake);
    CloseHandle(wake);
    Print(stdout, "woken");
    return 0;
}
