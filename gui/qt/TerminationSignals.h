#pragma once
// SIGTERM, SIGINT and SIGHUP are a close request from outside. The signal
// handler only writes the signal's number into a pipe; the request reaches
// the program on its own thread, through the event loop, where it may do
// everything an orderly shut-down needs.
#include <QSocketNotifier>

#include <functional>
#include <memory>

class CTerminationSignals
{
public:
    // onRequest runs on the event loop's thread, once per signal received.
    explicit CTerminationSignals(std::function<void(int signal)> onRequest);
    // Puts back the handlers that were there before.
    ~CTerminationSignals();

    CTerminationSignals(const CTerminationSignals &) = delete;
    CTerminationSignals &operator=(const CTerminationSignals &) = delete;

    // Whether the handlers are in place (only one object can hold them).
    bool IsInstalled() const { return m_bInstalled; }

    // From now on a signal that comes while an earlier one is still being
    // handled ends the process at once, from inside the signal handler,
    // with exit code 128 + signal and a line on stderr: the orderly
    // shut-down may be stuck in a call that nothing can bound.
    void EndAtOnceOnSecondSignal();

private:
    void ReadPipe();

    std::function<void(int)> m_onRequest;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
    bool m_bInstalled = false;
};
