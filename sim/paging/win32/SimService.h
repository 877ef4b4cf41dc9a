#pragma once
// The simulated paging server behind its COM objects: takes commands, keeps
// calls, holds the advised sinks of all its clients and fires events to
// them. Everything runs on the server's one thread (its apartment).
#include "SimCommandText.h"
#include "sim/paging/shared/SimOptions.h"

#include <windows.h>
#include <oaidl.h>

#include <cstdio>
#include <string>
#include <vector>

struct SimSettings
{
    bool bFail = false;
    unsigned nDelayMs = 0;
    unsigned long nFailStatus = 0; // 0: E_FAIL
};

class CSimService
{
public:
    CSimService(SimSettings settings, std::FILE *logFile);
    ~CSimService();
    CSimService(const CSimService &) = delete;
    CSimService &operator=(const CSimService &) = delete;

    // The server interface. S_OK with "OK", or a failing status.
    HRESULT Command(const std::string &text);
    // The sink is held until Unadvise, or until its server object goes.
    DWORD Advise(unsigned objectNumber, IDispatch *sink);
    bool Unadvise(unsigned objectNumber, DWORD cookie);
    // A server object has gone: its sinks go with it.
    void DropSinksOf(unsigned objectNumber);

    // The operator's commands (the control pipe). Each gives its exit status
    // and the text to print.
    int Ack(const std::string &callId, const std::string &by, const std::string &time, bool onNextCommand,
            std::string &out);
    int Fire(const std::string &text, bool onNextCommand, std::string &out);
    void SetFail(bool fail, unsigned long status = 0);
    void SetDelay(unsigned milliseconds);
    // The next call of that kind sleeps without pumping messages (a server
    // that hangs), until the time is up or 'wake' sets the wake event.
    void SetHang(SimStep step, unsigned milliseconds);
    // Called as each call comes in: sleeps when a hang is due there.
    void HangIfAsked(SimStep step);
    std::vector<std::string> Calls() const { return m_calls.Describe(); }
    std::vector<std::string> Commands() const { return m_commands; }
    std::vector<std::string> Sinks() const;

    void Line(const std::string &text);

    // Lets every sink go (the server is ending).
    void ReleaseSinks();

private:
    struct Sink
    {
        DWORD nCookie = 0;
        unsigned nObject = 0;
        IDispatch *pSink = nullptr;
    };

    // Fires text to every sink; one line per sink.
    std::vector<std::string> FireToSinks(const std::string &text);
    void WaitPumping(unsigned milliseconds);

    SimSettings m_settings;
    std::FILE *m_pLogFile;
    CSimCallBook m_calls;
    std::vector<std::string> m_commands;
    std::vector<Sink> m_sinks;
    DWORD m_nNextCookie = 1;
    std::vector<std::string> m_queuedEvents;
    bool m_bHangDue = false;
    SimStep m_hangStep = SimStep::Command;
    unsigned m_nHangMs = 0;
    HANDLE m_hWake;
};
