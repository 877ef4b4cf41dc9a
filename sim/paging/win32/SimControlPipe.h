#pragma once
// The operator's line to the running simulator: a local message-mode pipe.
// A request is the command line's words (UTF-8, each ended by a NUL); the
// answer is the exit status as one digit followed by the text to print.
#include "sim/paging/shared/SimOptions.h"

#include <windows.h>

#include <string>
#include <vector>

inline constexpr wchar_t kSimPipeName[] = L"\\\\.\\pipe\\norvicaster-sim";
// A mutex every serving process holds until it ends.
inline constexpr wchar_t kSimRunningMutexName[] = L"Local\\norvicaster-sim-running";
// Ends a 'hang' early: the hanging server serves no pipe, so 'wake' sets it.
inline constexpr wchar_t kSimWakeEventName[] = L"Local\\norvicaster-sim-wake";

class CSimService;

class CSimControlServer
{
public:
    CSimControlServer();
    ~CSimControlServer();
    CSimControlServer(const CSimControlServer &) = delete;
    CSimControlServer &operator=(const CSimControlServer &) = delete;

    // False when the pipe cannot be made (another simulator holds it).
    bool Open(std::string &error);
    // Signalled when a client has connected.
    HANDLE Event() const { return m_connected.hEvent; }
    // Answers the connected client and waits for the next one. True when
    // the client asked the server to quit.
    bool Serve(CSimService &service);

private:
    bool Listen();
    bool WaitIo(OVERLAPPED &io, DWORD &bytes, DWORD timeoutMs);
    void Carry(CSimService &service, const std::vector<std::string> &words, int &status, std::string &out,
               bool &quit);

    HANDLE m_hPipe = INVALID_HANDLE_VALUE;
    OVERLAPPED m_connected{};
    HANDLE m_hIoEvent = nullptr;
};

// Sends the words to the running simulator, prints its answer; the exit status.
int RunSimControl(const std::vector<std::string> &words);

// Ends the running simulator's hang, if it hangs; the exit status.
int WakeSim();
