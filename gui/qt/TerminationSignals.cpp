/*
 * Carries termination signals from the handler to the event loop through a pipe. The constructor
 * opens the pipe, attaches a notifier and then installs the handlers; the handler writes one byte
 * per signal, and ReadPipe passes each byte to the callback. The state is global because a signal
 * handler gets no object pointer, so one object at a time can be installed.
 */
#include "gui/qt/TerminationSignals.h"

#include <cerrno>
#include <csignal>
#include <iterator>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
struct sigaction g_previous[std::size(kSignals)];
volatile std::sig_atomic_t g_endAtOnceOnSecond = 0;
// Written inside the handler and read by later signals, hence volatile sig_atomic_t like the flag
// above.
volatile std::sig_atomic_t g_signalsReceived = 0;

void WriteToStderr(const char *text, std::size_t length)
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, length);
}

// Only async-signal-safe calls: the line is written in pieces.
void EndAtOnce(int signal)
{
    static constexpr char kBefore[] = "quorvel: close signal ";
    static constexpr char kAfter[] = " again while shutting down; ending at once\n";
    // Two digits without any formatting call: 15 gives "15", 1 gives "01".
    const char digits[2] = {static_cast<char>('0' + (signal / 10) % 10), static_cast<char>('0' + signal % 10)};
    WriteToStderr(kBefore, sizeof kBefore - 1);
    WriteToStderr(digits, 2);
    WriteToStderr(kAfter, sizeof kAfter - 1);
    ::_exit(128 + signal);
}

extern "C" void OnTerminationSignal(int signal)
{
    // Until EndAtOnceOnSecondSignal has run, repeated signals are only queued. A signal received
    // before that call counts as the first one.
    if (g_endAtOnceOnSecond && g_signalsReceived > 0)
        EndAtOnce(signal);
    g_signalsReceived = g_signalsReceived + 1;
    // write may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a request; nothing is lost by dropping this.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

CTerminationSignals::CTerminationSignals(std::function<void(int)> onRequest) : m_onRequest(std::move(onRequest))
{
    int fds[2];
    // Both ends are non-blocking: the handler must not hang on a full pipe, and ReadPipe must get
    // out of its loop once the pipe is empty. On failure the previous handlers stay and
    // IsInstalled() is false.
    if (g_pipe[0] != -1 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_pipe[0] = fds[0];
    g_pipe[1] = fds[1];
    m_pNotifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, m_pNotifier.get(), [this] { ReadPipe(); });

    // Installed last, so that the pipe and its reader are ready for the first signal.
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    m_bInstalled = true;
}

void CTerminationSignals::EndAtOnceOnSecondSignal()
{
    if (m_bInstalled)
        g_endAtOnceOnSecond = 1;
}

CTerminationSignals::~CTerminationSignals()
{
    if (!m_bInstalled)
        return;
    g_endAtOnceOnSecond = 0;
    g_signalsReceived = 0;
    // The old handlers return before the pipe closes; otherwise a late signal would write to a
    // closed or reused descriptor. The notifier likewise goes before the descriptor it watches.
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    m_pNotifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void CTerminationSignals::ReadPipe()
{
    unsigned char numbers[16];
    for (;;) {
        const ssize_t count = ::read(g_pipe[0], numbers, sizeof numbers);
        // Normally -1 with EAGAIN, which means the pipe is drained.
        if (count <= 0)
            break;
        for (ssize_t i = 0; i < count; ++i) {
            if (m_onRequest)
                m_onRequest(numbers[i]);
        }
    }
}
