// quorvel-trace.exe: the trace server as a named-pipe server. Listens on
// \\.\pipe\veltrano.VIGL4 in message mode, serves several clients at once,
// answers polls and prints every diagnostic line with a time stamp and the
// sending process's id, as the Linux viewer does.
#include "platform/PipeTransport.h"
#include "sim/trace/TraceClientDecoder.h"
#include "sim/trace/TraceViewerOptions.h"

#include <windows.h>

#include <sddl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kProgram[] = "quorvel-trace";
const char kDefaultPipe[] = "\\\\.\\pipe\\veltrano.VIGL4";
// Each client costs one thread and one pipe instance. The pipe itself is created with unlimited
// instances, so this limit holds only through the check in main. With the listening instances, up
// to 64 + 4 = 68 exist at once.
const std::size_t kMaxClients = 64;
// Sizes the pipe's buffers in both directions and the buffer each client thread reads into. A
// message of more than 65536 bytes therefore reaches the decoder cut to that length and marked
// truncated.
const DWORD kReceiveBuffer = 64 * 1024;

const char kUsage[] =
    "Usage: quorvel-trace [OPTION]...\n"
    "A trace server for Quorvel. It listens on the named pipe\n"
    "\\\\.\\pipe\\veltrano.VIGL4, answers the program's polls, and prints each\n"
    "diagnostic line it receives on standard output as\n"
    "  YYYY-MM-DD HH:MM:SS.mmm [PID] text\n"
    "where PID is the process id of the sender. Connections, disconnections\n"
    "and malformed messages are reported on standard error.\n"
    "\n"
    "Options:\n"
    "  --pipe NAME       listen on the pipe NAME (\\\\.\\pipe\\SOMETHING) instead\n"
    "  --server NAME     accepted for the Linux viewer's sake: only \".\", this\n"
    "                    machine, where a pipe server always listens\n"
    "  --state N         server state in each poll reply (default 1)\n"
    "  --value N         second value in each poll reply (default 0)\n"
    "  --reply-bytes N   length of each poll reply: 8 (default), 4, 2, or 0\n"
    "                    for no reply at all\n"
    "  -h, --help        show this text and end\n"
    "\n"
    "Programs whose profile holds TraceServer=. (section VIGL), or no such key,\n"
    "or the name of this machine, connect here. Only processes of the user\n"
    "who started the viewer (and the system) may open the pipe; clients on\n"
    "other machines are refused. At most 64 clients at once.\n"
    "N is decimal, or hexadecimal after 0x; negative values are allowed.\n"
    "\n"
    "Ends on Ctrl+C, Ctrl+Break or when its console closes.\n";

// Set by the console handler and by an output failure: every thread ends.
HANDLE g_stop = nullptr;
// Written by client threads as well as by main. It is read for the return value only after every
// client thread has been joined, so a late output failure still counts.
std::atomic<int> g_exitCode{0};
// Held for a whole note or a whole batch of lines, so output of different clients does not mix.
// The time stamp is taken while it is held, so stamps follow the order of printing.
std::mutex g_output;

// Ends with 2, which tells a wrong command line from a failure at run time (1). Both this and Fail
// leave through exit and so run no destructors of main's locals.
[[noreturn]] void UsageError(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n\n%s", kProgram, message.c_str(), kUsage);
    std::exit(2);
}

[[noreturn]] void Fail(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    std::exit(1);
}

std::string SystemText(DWORD error)
{
    char *text = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to memory of its own, hence the cast of
    // &text and the LocalFree below. IGNORE_INSERTS is needed because no arguments are passed for
    // messages that contain placeholders such as %1.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string result = length != 0 && text != nullptr ? std::string(text, length) : std::string();
    if (text != nullptr)
        LocalFree(text);
    // System messages end in a line break, which would split the report. Error 2 becomes "error 2
    // (The system cannot find the file specified.)" on an English system, and just "error 2" when
    // no text is found.
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
        result.pop_back();
    return "error " + std::to_string(error) + (result.empty() ? "" : " (" + result + ")");
}

std::string TimeStamp()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[48];
    // Fields are padded with zeros, so hour 7 prints as 07 and 45 milliseconds as 045. The stamp
    // has 23 characters while years have four digits, well within the buffer.
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return stamp;
}

void Note(unsigned long pid, const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_output);
    std::fprintf(stderr, "%s [%lu] %s\n", TimeStamp().c_str(), pid, text.c_str());
    std::fflush(stderr);
}

// An output that is gone (a closed pipe, a full disk) ends the viewer with 1,
// as on Linux: lines must not vanish unseen.
void PrintLines(unsigned long pid, const std::vector<std::string> &lines)
{
    if (lines.empty())
        return;
    std::lock_guard<std::mutex> lock(g_output);
    // A failed line does not end the loop. Failures are gathered, and the flush is checked too
    // because stdout is fully buffered, so an error often shows only there.
    bool failed = false;
    for (const std::string &line : lines)
        failed |= std::fputs(FormatTraceLine(TimeStamp(), static_cast<long>(pid), line).c_str(), stdout) < 0;
    failed |= std::fflush(stdout) != 0;
    if (failed) {
        g_exitCode = 1;
        SetEvent(g_stop);
    }
}

// Runs on a thread the system starts for the event, so it does no more than set g_stop. Returning
// TRUE keeps the default handler from ending the process at once on Ctrl+C.
BOOL WINAPI OnConsoleEvent(DWORD)
{
    SetEvent(g_stop);
    // Give the threads the time to close their pipes; the system ends the
    // process when this handler returns for a closing console.
    Sleep(200);
    return TRUE;
}

// The pipe's security: the user who runs the viewer and the system, nobody
// else (the default would let every user read).
class OwnerOnlySecurity
{
public:
    OwnerOnlySecurity()
    {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return;
        DWORD size = 0;
        // Asks only for the size: the call fails with a null buffer but stores the length needed.
        // If it stays 0, no descriptor is built and IsValid reports false.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        char *sid = nullptr;
        if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)
            && ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &sid)) {
            // P shuts out inherited entries, and each A entry grants all access (GA) to one
            // account: SY, the system, then the user's SID. For S-1-5-21-1-2-3-1001 the text ends
            // in "(A;;GA;;;S-1-5-21-1-2-3-1001)".
            const std::string sddl = std::string("D:P(A;;GA;;;SY)(A;;GA;;;") + sid + ")";
            LocalFree(sid);
            ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &m_descriptor,
                                                                 nullptr);
        }
        CloseHandle(token);
        m_attributes.nLength = sizeof m_attributes;
        // Only the pointer is stored, so this object must outlive every CreateInstance call that
        // is given its attributes. In main it lives until the end.
        m_attributes.lpSecurityDescriptor = m_descriptor;
        m_attributes.bInheritHandle = FALSE;
    }
    ~OwnerOnlySecurity()
    {
        if (m_descriptor != nullptr)
            LocalFree(m_descriptor);
    }
    // A copy would hold the same descriptor and free it a second time.
    OwnerOnlySecurity(const OwnerOnlySecurity &) = delete;
    OwnerOnlySecurity &operator=(const OwnerOnlySecurity &) = delete;

    bool IsValid() const { return m_descriptor != nullptr; }
    SECURITY_ATTRIBUTES *Attributes() { return &m_attributes; }

private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes{};
};

// Message mode keeps each write of a client as one unit, which is what lets ReadMessage find the
// end of a message. Overlapped mode lets a thread wait for the pipe and g_stop together. Only the
// first instance asks for FILE_FLAG_FIRST_PIPE_INSTANCE, which makes creation fail when the name
// is taken; later ones would fail against the viewer's own.
HANDLE CreateInstance(const std::string &name, OwnerOnlySecurity &security, bool first)
{
    return CreateNamedPipeA(name.c_str(),
                            PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                            PIPE_UNLIMITED_INSTANCES, kReceiveBuffer, kReceiveBuffer, 0, security.Attributes());
}

// Failed covers errors, a client that has gone and a timeout alike. Stopped is kept apart because
// ServeClient then leaves out the last lines and the "disconnected" note.
enum class Wait
{
    Done,
    Failed,
    Stopped,
};

// Finishes an overlapped transfer, or cancels it when the viewer stops or
// timeoutMs pass. moreData: a read got the first part of a longer message.
Wait Finish(HANDLE pipe, OVERLAPPED &overlapped, BOOL started, DWORD timeoutMs, DWORD &done, bool &moreData)
{
    done = 0;
    moreData = false;
    if (!started) {
        // Must be read before any other system call, since the reason why the transfer did not
        // complete at once is held only there.
        const DWORD error = GetLastError();
        if (error == ERROR_MORE_DATA) {
            moreData = true;
            GetOverlappedResult(pipe, &overlapped, &done, TRUE);
            return Wait::Done;
        }
        if (error != ERROR_IO_PENDING)
            return Wait::Failed;
        // The transfer stands first because the lowest signalled index is returned. A message that
        // is complete when the stop comes is thus still handled.
        const HANDLE events[2] = {overlapped.hEvent, g_stop};
        const DWORD which = WaitForMultipleObjects(2, events, FALSE, timeoutMs);
        if (which != WAIT_OBJECT_0) {
            CancelIoEx(pipe, &overlapped);
            // Cancelling only asks for the end. This waits until the system has let go of the
            // OVERLAPPED and the data buffer, which belong to the caller and may be gone as soon
            // as it returns.
            GetOverlappedResult(pipe, &overlapped, &done, TRUE);
            done = 0;
            return which == WAIT_OBJECT_0 + 1 ? Wait::Stopped : Wait::Failed;
        }
    }
    if (GetOverlappedResult(pipe, &overlapped, &done, TRUE))
        return Wait::Done;
    // A read that had to wait reports a longer message here rather than at the start. The count in
    // done is still valid and must be kept.
    if (GetLastError() == ERROR_MORE_DATA) {
        moreData = true;
        return Wait::Done;
    }
    done = 0;
    return Wait::Failed;
}

// Owned by main's list and used by one thread. That thread closes the pipe and sets ended as its
// last act, so main can join it without a long wait.
struct Client
{
    HANDLE pipe;
    unsigned long pid;
    std::thread thread;
    std::atomic<bool> ended{false};
};

// Has an event of its own instead of the reader's. The outcome is ignored: after a timeout the
// client simply misses this reply, and a broken pipe shows at the next read.
void Reply(HANDLE pipe, const std::string &reply)
{
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (overlapped.hEvent == nullptr)
        return;
    DWORD done = 0;
    bool moreData = false;
    const BOOL started =
        WriteFile(pipe, reply.data(), static_cast<DWORD>(reply.size()), nullptr, &overlapped);
    // A client that does not read its replies must not hold the viewer.
    Finish(pipe, overlapped, started, platform::kPipeWriteTimeoutMs, done, moreData);
    CloseHandle(overlapped.hEvent);
}

// Reads one message whole (truncated: longer than the buffer, the rest
// dropped). False when the client has gone or the viewer stops.
bool ReadMessage(HANDLE pipe, HANDLE event, std::vector<char> &buffer, std::string &message, bool &truncated,
                 bool &stopped)
{
    truncated = false;
    stopped = false;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    // The event is manual-reset and still set from the previous read. Left so, the wait in Finish
    // could end before this transfer has.
    ResetEvent(event);
    DWORD done = 0;
    bool moreData = false;
    BOOL started = ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &overlapped);
    Wait result = Finish(pipe, overlapped, started, INFINITE, done, moreData);
    if (result != Wait::Done) {
        stopped = result == Wait::Stopped;
        return false;
    }
    message.assign(buffer.data(), done);
    // The rest of the message must be drained, or the next read would take it for a new one. Of
    // 70000 bytes, 65536 are kept and 4464 go to scrap in two reads, of 4096 and 368.
    while (moreData) {
        truncated = true;
        char scrap[4096];
        overlapped = OVERLAPPED{};
        overlapped.hEvent = event;
        ResetEvent(event);
        started = ReadFile(pipe, scrap, sizeof scrap, nullptr, &overlapped);
        result = Finish(pipe, overlapped, started, INFINITE, done, moreData);
        if (result != Wait::Done) {
            stopped = result == Wait::Stopped;
            return false;
        }
    }
    return true;
}

void ServeClient(Client &client, PollAnswer answer)
{
    // Lives as long as the connection and is used by this thread alone, so it needs no lock.
    TraceClientDecoder decoder(answer);
    std::vector<char> buffer(kReceiveBuffer);
    const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    bool stopped = false;
    if (event != nullptr) {
        std::string message;
        bool truncated = false;
        while (ReadMessage(client.pipe, event, buffer, message, truncated, stopped)) {
            const TraceClientDecoder::Outcome outcome = decoder.Handle(message, truncated);
            // The reply goes out before anything is printed, so a polling client does not wait for
            // g_output or a slow console. An empty reply is not written, since on this pipe it
            // would arrive as a message of zero bytes.
            if (!outcome.reply.empty())
                Reply(client.pipe, outcome.reply);
            if (!outcome.note.empty())
                Note(client.pid, outcome.note);
            PrintLines(client.pid, outcome.lines);
        }
        CloseHandle(event);
    }
    // On the way out the viewer drops what is half-sent, as on Linux; a
    // client that left has its last line printed.
    if (!stopped) {
        PrintLines(client.pid, decoder.Finish());
        Note(client.pid, "disconnected");
    }
    DisconnectNamedPipe(client.pipe);
    CloseHandle(client.pipe);
    // Comes last: once it is set, main may join the thread and destroy the Client.
    client.ended = true;
}

// Works only while the client is connected, so main calls it before any disconnect. Gives 0 when
// the system cannot tell the id.
unsigned long ClientProcessId(HANDLE pipe)
{
    ULONG pid = 0;
    return GetNamedPipeClientProcessId(pipe, &pid) ? pid : 0;
}

// One instance of the pipe waiting for a client. Several wait at once, so a
// client that comes while another is being taken finds one free: the trace
// channel does not retry a busy pipe for ten seconds.
struct Listening
{
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    OVERLAPPED overlapped{};
    bool connected = false;
};

// Main waits on these events and g_stop in one call, and WaitForMultipleObjects takes at most 64
// handles.
const int kListeningInstances = 4;

// Starts the wait for a client; false when the pipe cannot wait at all.
bool Listen(Listening &slot)
{
    for (;;) {
        slot.overlapped = OVERLAPPED{};
        slot.overlapped.hEvent = slot.event;
        ResetEvent(slot.event);
        slot.connected = false;
        // An overlapped call normally returns FALSE, and the error tells the case. With
        // ERROR_IO_PENDING the system sets the event later. With ERROR_PIPE_CONNECTED a client
        // came between creation and this call, and nothing would signal the event, so it is set by
        // hand.
        if (ConnectNamedPipe(slot.pipe, &slot.overlapped)) {
            slot.connected = true;
            SetEvent(slot.event);
            return true;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_IO_PENDING)
            return true;
        if (error == ERROR_PIPE_CONNECTED) {
            slot.connected = true;
            SetEvent(slot.event);
            return true;
        }
        if (error != ERROR_NO_DATA) {
            std::fprintf(stderr, "%s: cannot wait for clients: %s\n", kProgram, SystemText(error).c_str());
            g_exitCode = 1;
            return false;
        }
        // A client that came and went before it was taken: wait for the next.
        DisconnectNamedPipe(slot.pipe);
    }
}

void StopListening(Listening &slot)
{
    if (slot.pipe != INVALID_HANDLE_VALUE) {
        // A wait still pending writes to the slot's OVERLAPPED when it ends, so it is cancelled
        // and waited for before the slot goes away. A connected slot has no such wait.
        if (!slot.connected) {
            CancelIoEx(slot.pipe, &slot.overlapped);
            DWORD unused = 0;
            GetOverlappedResult(slot.pipe, &slot.overlapped, &unused, TRUE);
        }
        CloseHandle(slot.pipe);
        slot.pipe = INVALID_HANDLE_VALUE;
    }
    if (slot.event != nullptr)
        CloseHandle(slot.event);
    slot.event = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    TraceViewerOptions options;
    const std::string error =
        ParseTraceViewerOptions(std::vector<std::string>(argv + 1, argv + argc), "--pipe", "name", options);
    if (!error.empty())
        UsageError(error);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.server != ".")
        UsageError("invalid server name \"" + options.server
                   + "\": a pipe server listens on this machine only (\".\")");
    const std::string pipeName = options.endpoint.empty() ? kDefaultPipe : options.endpoint;
    // The rfind with position 0 tests only the start of the name, so a pipe on another machine,
    // such as \\host\pipe\x, is refused.
    if (platform::GetPipeSocketPath(pipeName).empty() || pipeName.rfind("\\\\.\\", 0) != 0)
        UsageError("invalid pipe name \"" + pipeName + "\"");

    // Manual-reset and never reset: one signal releases main and all client threads, including
    // those that begin to wait later. It must exist before the console handler is installed, which
    // sets it.
    g_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (g_stop == nullptr)
        Fail("cannot create events: " + SystemText(GetLastError()));
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);

    OwnerOnlySecurity security;
    if (!security.IsValid())
        Fail("cannot restrict the pipe to this user: " + SystemText(GetLastError()));
    // A pipe of that name, with a free instance or not, belongs to a server
    // already there. (Wine does not refuse a second first instance.)
    if (WaitNamedPipeA(pipeName.c_str(), 1) || GetLastError() != ERROR_FILE_NOT_FOUND)
        Fail("another trace server listens on " + pipeName);
    // Sized once and never resized, because a pending wait holds the address of its slot's
    // OVERLAPPED. The check above must come before the first instance, or it would find this
    // viewer's own pipe.
    std::vector<Listening> slots(kListeningInstances);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        Listening &slot = slots[i];
        slot.pipe = CreateInstance(pipeName, security, i == 0);
        if (slot.pipe == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (i == 0 && (code == ERROR_ACCESS_DENIED || code == ERROR_PIPE_BUSY))
                Fail("another trace server listens on " + pipeName);
            Fail("cannot listen on " + pipeName + ": " + SystemText(code));
        }
        slot.event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (slot.event == nullptr)
            Fail("cannot create events: " + SystemText(GetLastError()));
        if (!Listen(slot))
            return 1;
    }
    // Must precede all output to stdout. With a full buffer of 65536 bytes the lines of a batch go
    // out together, at the flush in PrintLines.
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    std::fputs(ListeningNote(pipeName, options.answer).c_str(), stderr);
    std::fflush(stderr);

    std::list<std::unique_ptr<Client>> clients;
    for (;;) {
        std::vector<HANDLE> events{g_stop};
        for (const Listening &slot : slots)
            events.push_back(slot.event);
        // The lowest signalled index wins, so a stop goes before new clients. Index 0 is g_stop
        // and 1 to 4 are the slots; index 3 is slots[2]. A failed wait falls outside that range
        // and ends the loop too.
        const DWORD which = WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, INFINITE);
        if (which < WAIT_OBJECT_0 + 1 || which >= WAIT_OBJECT_0 + events.size())
            break;
        Listening &slot = slots[which - WAIT_OBJECT_0 - 1];
        DWORD unused = 0;
        // The event is set already, so the result is fetched without waiting. A slot connected at
        // once has no pending result to ask for. If the wait failed, the same instance is reused
        // for the next client.
        if (!slot.connected && !GetOverlappedResult(slot.pipe, &slot.overlapped, &unused, FALSE)) {
            DisconnectNamedPipe(slot.pipe);
            if (!Listen(slot))
                break;
            continue;
        }
        slot.connected = true;
        // Threads of clients that left are joined here, so the list stays short.
        for (auto it = clients.begin(); it != clients.end();) {
            if ((*it)->ended) {
                (*it)->thread.join();
                it = clients.erase(it);
            } else {
                ++it;
            }
        }
        const unsigned long pid = ClientProcessId(slot.pipe);
        // Checked after the joins above, so clients that have left do not count. With 64 still
        // served, the next one is disconnected and its instance listens again.
        if (clients.size() >= kMaxClients) {
            Note(pid, "refused: too many clients");
            DisconnectNamedPipe(slot.pipe);
            if (!Listen(slot))
                break;
            continue;
        }
        auto client = std::make_unique<Client>();
        client->pipe = slot.pipe;
        client->pid = pid;
        // Noted before the thread starts, so it stands ahead of anything that client prints.
        Note(pid, "connected");
        Client &served = *client;
        // The reference stays good when the pointer moves into the list, since the Client itself
        // stays where it is on the heap.
        client->thread = std::thread([&served, answer = options.answer] { ServeClient(served, answer); });
        clients.push_back(std::move(client));

        // The old instance now belongs to the client's thread, which closes it, so the slot needs
        // a new one. If that fails, the slot holds no pipe and StopListening closes only its
        // event.
        slot.pipe = CreateInstance(pipeName, security, false);
        if (slot.pipe == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "%s: cannot listen on %s any more: %s\n", kProgram, pipeName.c_str(),
                         SystemText(GetLastError()).c_str());
            g_exitCode = 1;
            break;
        }
        if (!Listen(slot))
            break;
    }
    // Needed when the loop ends through a failure: client threads read without a time limit, and
    // the joins below would otherwise never return.
    SetEvent(g_stop);
    for (Listening &slot : slots)
        StopListening(slot);
    for (auto &client : clients)
        client->thread.join();
    std::fflush(stdout);
    return g_exitCode;
}
