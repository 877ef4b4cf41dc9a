#include "platform/PipeTransport.h"

#include "platform/PipeName.h"

#include "PipeServerCheck.h"

#include <windows.h>

#include <string_view>

namespace platform {

// On Windows a pipe is the system's named pipe of that name: the server keeps
// message boundaries (message mode), and the "socket path" of a pipe is its
// name itself, once it has passed the same checks as on Linux.

namespace {

constexpr char kPipeDirectory[] = "\\\\.\\pipe";
constexpr char kLocalServer[] = ".";

// A trace server only needs to know who writes to it: it may identify the
// client, never act as it (without SECURITY_SQOS_PRESENT the system lets a
// server impersonate its client). Overlapped I/O, without which no wait on
// the pipe could be bounded.
constexpr DWORD kClientFlags =
    SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION | FILE_FLAG_OVERLAPPED;

class EventHandle
{
public:
    EventHandle() : m_h(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~EventHandle()
    {
        if (m_h != nullptr)
            CloseHandle(m_h);
    }
    EventHandle(const EventHandle &) = delete;
    EventHandle &operator=(const EventHandle &) = delete;
    HANDLE Get() const { return m_h; }

private:
    HANDLE m_h;
};

enum class Transfer
{
    Done,
    MoreData,  // a read got the first part of a longer message
    Failed,
};

// Starts one read or write and waits for it at most timeoutMs; a transfer that
// does not finish in time is cancelled, and the wait for the cancellation
// itself is short: the system completes it at once.
Transfer RunBounded(HANDLE pipe, bool isWrite, void *buffer, DWORD size, DWORD timeoutMs, DWORD &done)
{
    done = 0;
    EventHandle event;
    if (event.Get() == nullptr)
        return Transfer::Failed;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.Get();
    const BOOL started = isWrite ? WriteFile(pipe, buffer, size, nullptr, &overlapped)
                                 : ReadFile(pipe, buffer, size, nullptr, &overlapped);
    DWORD error = started ? ERROR_SUCCESS : GetLastError();
    if (!started && error != ERROR_IO_PENDING && error != ERROR_MORE_DATA)
        return Transfer::Failed;
    if (!started && error == ERROR_IO_PENDING && WaitForSingleObject(event.Get(), timeoutMs) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &overlapped);
        GetOverlappedResult(pipe, &overlapped, &done, TRUE);
        done = 0;
        return Transfer::Failed;
    }
    if (!GetOverlappedResult(pipe, &overlapped, &done, TRUE)) {
        if (GetLastError() == ERROR_MORE_DATA)
            return Transfer::MoreData;
        done = 0;
        return Transfer::Failed;
    }
    return Transfer::Done;
}

// A pipe whose server has gone fails a peek; one that only has nothing to
// read yet does not.
bool PipeIsOpen(HANDLE pipe)
{
    DWORD available = 0;
    return PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) != 0;
}

// Reads and drops the rest of a message whose first part was read, so that
// the next read starts with the next message, as a cut message does on Linux.
// False when the message goes on past kPipeMostDroppedBytes or the pipe
// failed: the pipe is then of no further use.
bool DropRestOfMessage(HANDLE pipe)
{
    char scrap[4096];
    for (std::size_t dropped = 0; dropped < kPipeMostDroppedBytes;) {
        DWORD got = 0;
        switch (RunBounded(pipe, false, scrap, sizeof scrap, kPipeReadTimeoutMs, got)) {
        case Transfer::Done:
            return true;
        case Transfer::MoreData:
            dropped += sizeof scrap;
            break;
        case Transfer::Failed:
            return false;
        }
    }
    return false;
}

} // namespace

std::string GetPipeDirectory()
{
    return kPipeDirectory;
}

std::string GetPipeSocketPath(const std::string &pipeName)
{
    CPipeName parts;
    return SplitPipeName(pipeName, parts) ? pipeName : std::string();
}

PipeHandle OpenPipe(const std::string &pipeName)
{
    const std::string path = GetPipeSocketPath(pipeName);
    if (path.empty())
        return kNoPipe;
    // Read and write, no sharing, no security attributes, an existing pipe
    // only, no template: the server sees the client it always saw.
    HANDLE pipe = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, kClientFlags,
                              nullptr);
    if (pipe == INVALID_HANDLE_VALUE)
        return kNoPipe;
    CPipeName parts;
    // The name was checked above: GetPipeSocketPath gives a path for none other.
    (void)SplitPipeName(pipeName, parts);
    // A remote server is the site's choice; a local pipe may have been
    // created by any user logged on to this machine.
    if (GetFileType(pipe) != FILE_TYPE_PIPE
        || (parts.strServer == kLocalServer
            && !platform::win32::IsPipeServerOwnUserOrSystem(pipe))) {
        CloseHandle(pipe);
        return kNoPipe;
    }
    // Each read returns one message. A server that made a byte pipe refuses
    // this; its bytes still arrive, only without boundaries.
    DWORD mode = PIPE_READMODE_MESSAGE;
    SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
    return pipe;
}

bool WritePipe(PipeHandle pipe, const void *data, std::size_t size, std::size_t &written)
{
    written = 0;
    if (pipe == kNoPipe || size > MAXDWORD)
        return false;
    DWORD done = 0;
    const Transfer result = RunBounded(pipe, true, const_cast<void *>(data), static_cast<DWORD>(size),
                                       kPipeWriteTimeoutMs, done);
    written = done;
    return result == Transfer::Done;
}

PipeRead ReadPipe(PipeHandle pipe, void *buffer, std::size_t size, std::size_t &received)
{
    received = 0;
    if (pipe == kNoPipe)
        return PipeRead::Broken;
    const DWORD room = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    DWORD done = 0;
    switch (RunBounded(pipe, false, buffer, room, kPipeReadTimeoutMs, done)) {
    case Transfer::Done:
        break;
    case Transfer::MoreData:
        if (!DropRestOfMessage(pipe))
            return PipeRead::Broken;
        break;
    case Transfer::Failed:
        return PipeIsOpen(pipe) ? PipeRead::NoMessage : PipeRead::Broken;
    }
    received = done;
    return PipeRead::Message;
}

bool DiscardPipeInput(PipeHandle pipe)
{
    if (pipe == kNoPipe)
        return false;
    // Bounded: a peer that never stops sending must not hold the caller.
    constexpr int kMostMessages = 64;
    for (int message = 0; message < kMostMessages; ++message) {
        DWORD available = 0;
        DWORD leftInMessage = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, &leftInMessage))
            return false;
        if (available == 0)
            return true;
        char scrap[64];
        DWORD got = 0;
        const Transfer result = RunBounded(pipe, false, scrap, sizeof scrap, 0, got);
        if (result == Transfer::Failed)
            return PipeIsOpen(pipe);
        if (result == Transfer::MoreData && !DropRestOfMessage(pipe))
            return false;
    }
    return true;
}

void ClosePipe(PipeHandle pipe)
{
    if (pipe != kNoPipe)
        CloseHandle(pipe);
}

} // namespace platform
