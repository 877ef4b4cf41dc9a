/*
 * Acts as the server behind the COM objects: it takes command texts, tracks the calls they open
 * and close, and sends events to the advised sinks. Command keeps a fixed order: record the text,
 * fail it or carry it out, fire the held events, wait out the delay, then hang if asked. Ack and
 * Fire either reach the sinks at once through FireToSinks or queue the event for the next Command.
 * The sinks of all objects share one list, and each entry owns a reference. Calling a sink or
 * pumping messages can let other calls in, so that list may change meanwhile.
 */
#include "SimService.h"

#include "SimControlPipe.h"
#include "SimText.h"

#include <ctime>

namespace {

std::string Quoted(const std::string &text) { return "\"" + EscapeForLog(text) + "\""; }

// Guards values that are put between quotes in an event. Without the cast, a signed char would
// make UTF-8 bytes from 0x80 up negative and count them as control characters.
bool HasQuoteOrControl(const std::string &text)
{
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (c == '"' || code < 0x20 || code == 0x7F)
            return true;
    }
    return false;
}

bool IsTimeOfDay(const std::string &text)
{
    if (text.size() != 5 || text[2] != ':')
        return false;
    // Digits are checked first because std::stoi throws on text without a number. "07:30" passes,
    // "7:30" fails on its length and "24:00" on the hour.
    for (const std::size_t i : {0u, 1u, 3u, 4u}) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return std::stoi(text.substr(0, 2)) < 24 && std::stoi(text.substr(3, 2)) < 60;
}

std::string Now(const char *format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    char text[16];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// Decides whether FireToSinks drops a sink: a failure that is not listed here leaves it advised.
bool IsClientGone(HRESULT hr)
{
    switch (static_cast<unsigned long>(hr)) {
    case 0x80010108ul:
    case 0x80010007ul:
    case 0x80010012ul:
    case 0x800401FDul:
    case 0x800706BAul:
    case 0x800706BEul:
    case 0x800706BFul:
        return true;
    default:
        return false;
    }
}

} // namespace

// The event is auto-reset and starts unsignalled. If it cannot be made, hangs and delays still run
// but cannot be ended early.
CSimService::CSimService(SimSettings settings, std::FILE *logFile)
    : m_settings(settings)
    , m_pLogFile(logFile)
    , m_hWake(CreateEventW(nullptr, FALSE, FALSE, kSimWakeEventName))
{
}

CSimService::~CSimService()
{
    if (m_hWake != nullptr)
        CloseHandle(m_hWake);
}

// Flushed at once, so that the line can be read even while the server hangs. Callers escape
// foreign text first, as a line break in it would split the entry.
void CSimService::Line(const std::string &text)
{
    const std::string line = Now("%H:%M:%S") + " " + text + "\n";
    const std::string console = AnsiFromUtf8(line);
    std::fwrite(console.data(), 1, console.size(), stdout);
    std::fflush(stdout);
    if (m_pLogFile != nullptr) {
        std::fwrite(line.data(), 1, line.size(), m_pLogFile);
        std::fflush(m_pLogFile);
    }
}

HRESULT CSimService::Command(const std::string &text)
{
    m_commands.push_back(text);
    HRESULT result = S_OK;
    if (m_settings.bFail) {
        // A failing command is not parsed, so the calls stay as they were. Status 0 gives E_FAIL.
        result =
            m_settings.nFailStatus != 0 ? static_cast<HRESULT>(m_settings.nFailStatus) : E_FAIL;
        Line("failed on request"
             + (m_settings.nFailStatus != 0 ? " with " + Hex(result) : std::string()) + ": "
             + EscapeForLog(text));
    } else {
        const SimCommand command = ParseSimCommand(text);
        switch (command.kind) {
        case SimCommandKind::Send2: {
            const bool known = m_calls.Open(command.strCallId, command.strArea, command.strText, command.nPriority);
            Line("send2 " + EscapeForLog(command.strCallId) + " -> open" + (known ? " again" : "") + ": area "
                 + Quoted(command.strArea) + ", priority " + std::to_string(command.nPriority) + ", sender "
                 + Quoted(command.strSender) + ", text " + Quoted(command.strText));
            break;
        }
        case SimCommandKind::SignCid:
        case SimCommandKind::AbortCid: {
            const bool sign = command.kind == SimCommandKind::SignCid;
            const std::string outcome =
                m_calls.Close(command.strCallId, sign ? SimCallState::Signed : SimCallState::Aborted);
            Line(std::string(sign ? "SignCid " : "AbortCid ") + EscapeForLog(command.strCallId) + " -> " + outcome);
            break;
        }
        case SimCommandKind::Exit:
            Line("exit(): the client says goodbye");
            break;
        case SimCommandKind::Invalid:
            Line("refused: " + command.strError + ": " + EscapeForLog(text));
            result = E_INVALIDARG;
            break;
        }
    }
    // Held events fire while the client still waits for this command.
    if (!m_queuedEvents.empty()) {
        std::vector<std::string> events;
        // Emptied before the first event goes out; otherwise a command arriving while a sink is
        // being called would fire the same events again.
        events.swap(m_queuedEvents);
        for (const std::string &event : events)
            FireToSinks(event);
    }
    if (m_settings.nDelayMs > 0)
        WaitPumping(m_settings.nDelayMs);
    // Comes last, so the held events are already out when the server stops responding.
    HangIfAsked(SimStep::Command);
    return result;
}

void CSimService::HangIfAsked(SimStep step)
{
    if (!m_bHangDue || m_hangStep != step)
        return;
    // Cleared before the wait, so one request gives one hang.
    m_bHangDue = false;
    Line(SimStepName(step) + ": hanging for " + std::to_string(m_nHangMs)
         + " ms without pumping messages");
    if (m_hWake != nullptr) {
        // A wake-up left from before is not for this hang.
        ResetEvent(m_hWake);
        WaitForSingleObject(m_hWake, m_nHangMs);
    } else {
        Sleep(m_nHangMs);
    }
    Line(SimStepName(step) + ": awake again");
}

void CSimService::SetHang(SimStep step, unsigned milliseconds)
{
    // There is one slot: a second request made before the hang replaces the first.
    m_bHangDue = true;
    m_hangStep = step;
    m_nHangMs = milliseconds;
    Line("mode: the next " + SimStepName(step) + " hangs for " + std::to_string(milliseconds)
         + " ms");
}

void CSimService::WaitPumping(unsigned milliseconds)
{
    // 'wake' ends this wait too.
    if (m_hWake != nullptr)
        ResetEvent(m_hWake);
    const DWORD handles = m_hWake != nullptr ? 1 : 0;
    const ULONGLONG end = GetTickCount64() + milliseconds;
    for (;;) {
        // The time left is worked out anew on each pass, so messages do not lengthen the wait:
        // after one at 200 of 500 ms, at most 300 ms remain.
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return;
        // With one handle, WAIT_OBJECT_0 means the wake event and messages give the next value.
        // With no handle, messages give WAIT_OBJECT_0 itself, so the count must be tested too.
        // MWMO_INPUTAVAILABLE also reports input that was seen earlier but not yet removed.
        if (MsgWaitForMultipleObjectsEx(handles, &m_hWake, static_cast<DWORD>(end - now),
                                        QS_ALLINPUT, MWMO_INPUTAVAILABLE)
                == WAIT_OBJECT_0
            && handles == 1)
            return;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // PeekMessageW has taken WM_QUIT off the queue, so it is posted again for the
                // thread's own message loop.
                PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

DWORD CSimService::Advise(unsigned objectNumber, IDispatch *sink)
{
    // This is the list's reference; whichever method removes the entry must release it.
    sink->AddRef();
    const Sink entry{m_nNextCookie++, objectNumber, sink};
    m_sinks.push_back(entry);
    Line("advise from object " + std::to_string(objectNumber) + ": cookie " + std::to_string(entry.nCookie));
    return entry.nCookie;
}

bool CSimService::Unadvise(unsigned objectNumber, DWORD cookie)
{
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
        // Cookie and object must both match, so one object cannot remove another's sink.
        if (it->nCookie != cookie || it->nObject != objectNumber)
            continue;
        IDispatch *sink = it->pSink;
        // The entry leaves the list before Release, which may run foreign code. The pointer was
        // copied out because erase destroys the entry.
        m_sinks.erase(it);
        Line("unadvise from object " + std::to_string(objectNumber) + ": cookie " + std::to_string(cookie));
        sink->Release();
        return true;
    }
    Line("unadvise from object " + std::to_string(objectNumber) + " refused: no sink with cookie "
         + std::to_string(cookie));
    return false;
}

void CSimService::DropSinksOf(unsigned objectNumber)
{
    std::size_t dropped = 0;
    for (auto it = m_sinks.begin(); it != m_sinks.end();) {
        if (it->nObject != objectNumber) {
            ++it;
            continue;
        }
        IDispatch *sink = it->pSink;
        it = m_sinks.erase(it);
        sink->Release();
        ++dropped;
    }
    if (dropped > 0)
        Line("object " + std::to_string(objectNumber) + " released: " + std::to_string(dropped) + " sink(s) dropped");
}

void CSimService::ReleaseSinks()
{
    std::vector<Sink> sinks;
    // The list is empty before the first Release, so a call that comes in meanwhile finds no
    // released sink.
    sinks.swap(m_sinks);
    for (const Sink &sink : sinks)
        sink.pSink->Release();
}

// Returns one line for each sink called. An empty result means that none was advised, and Fire
// relies on that.
std::vector<std::string> CSimService::FireToSinks(const std::string &text)
{
    std::vector<std::string> results;
    if (m_sinks.empty()) {
        Line("event " + EscapeForLog(text) + ": no sink is advised");
        return results;
    }
    // A copy: a sink may be unadvised while the event is out.
    std::vector<Sink> sinks = m_sinks;
    // The copy holds its own references, so a sink that is unadvised during the event stays valid
    // until the last loop.
    for (const Sink &sink : sinks)
        sink.pSink->AddRef();
    Line("event " + EscapeForLog(text) + " -> " + std::to_string(sinks.size()) + " sink(s)");
    const std::wstring wide = WideFromUtf8(text);
    for (const Sink &sink : sinks) {
        VARIANT argument;
        VariantInit(&argument);
        V_VT(&argument) = VT_BSTR;
        V_BSTR(&argument) = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        DISPPARAMS parameters{&argument, nullptr, 1, 0};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO exception{};
        UINT badArgument = 0;
        const HRESULT hr = sink.pSink->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters,
                                              &result, &exception, &badArgument);
        VariantClear(&argument);
        std::string line = "sink " + std::to_string(sink.nCookie) + " of object " + std::to_string(sink.nObject) + " ";
        if (SUCCEEDED(hr)) {
            VARIANT number;
            VariantInit(&number);
            // A sink that returns nothing is logged as "answered 0", since VT_EMPTY converts to 0;
            // a text that is no number gives "(no number)".
            const bool isNumber = SUCCEEDED(VariantChangeType(&number, &result, 0, VT_I4));
            line += "answered " + (isNumber ? std::to_string(V_I4(&number)) : std::string("(no number)"));
            VariantClear(&number);
        } else {
            line += "failed: " + Hex(hr);
            if (IsClientGone(hr)) {
                // Its client has gone without saying so.
                for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
                    // Looked up by cookie because the live list may differ from the copy by now.
                    // This Release gives back the list's reference; the copy's own follows at the
                    // end.
                    if (it->nCookie == sink.nCookie) {
                        it->pSink->Release();
                        m_sinks.erase(it);
                        line += " (client gone, sink dropped)";
                        break;
                    }
                }
            }
        }
        VariantClear(&result);
        // The caller of Invoke owns these strings. SysFreeString accepts null, so unset ones need
        // no test.
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        Line("event to " + line);
        results.push_back(line);
    }
    for (const Sink &sink : sinks)
        sink.pSink->Release();
    return results;
}

// The caller must pass out empty: any text in it after the checks counts as a refusal and gives
// status 1. An empty time is replaced by the present one.
int CSimService::Ack(const std::string &callId, const std::string &by, const std::string &time, bool onNextCommand,
                     std::string &out)
{
    std::string when = time;
    if (callId.empty())
        out = "the call id is empty";
    else if (HasQuoteOrControl(callId))
        out = "the call id may not hold quotes or control characters";
    else if (HasQuoteOrControl(by))
        out = "the name may not hold quotes or control characters";
    else if (when.empty())
        when = Now("%H:%M");
    else if (!IsTimeOfDay(when))
        out = "the time must be HH:MM, for example 07:30";
    if (!out.empty())
        return 1;
    // The call is signed at once, even when its event is held. Id A1, name Desk and time 07:30
    // give [CallSigned("Desk","07:30","A1")]; a quote inside a value would break this form, hence
    // the checks above.
    const std::string outcome = m_calls.Close(callId, SimCallState::Signed);
    Line("ack " + callId + " by " + by + " at " + when + " -> " + outcome);
    return Fire("[CallSigned(\"" + by + "\",\"" + when + "\",\"" + callId + "\")]", onNextCommand, out);
}

int CSimService::Fire(const std::string &text, bool onNextCommand, std::string &out)
{
    if (onNextCommand) {
        // Command sends held events later, so the sinks' answers then appear only in the log, not
        // in out.
        m_queuedEvents.push_back(text);
        Line("event " + EscapeForLog(text) + " held: fires when the next command arrives, before its reply");
        out = text + " is held; it fires when the next command arrives, before that command is answered";
        return 0;
    }
    const std::vector<std::string> results = FireToSinks(text);
    if (results.empty()) {
        out = text + " went nowhere: no sink is advised";
        return 0;
    }
    out = text + " fired:";
    for (const std::string &line : results)
        out += "\n" + line;
    return 0;
}

void CSimService::SetFail(bool fail, unsigned long status)
{
    m_settings.bFail = fail;
    m_settings.nFailStatus = fail ? status : 0;
    Line(fail ? "mode: every command fails"
                 + (status != 0 ? " with " + Hex(static_cast<HRESULT>(status)) : "")
              : "mode: commands succeed");
}

void CSimService::SetDelay(unsigned milliseconds)
{
    // A delay of 0 turns the wait off, since Command pumps only for values above 0.
    m_settings.nDelayMs = milliseconds;
    Line("mode: commands are answered after " + std::to_string(milliseconds) + " ms");
}

std::vector<std::string> CSimService::Sinks() const
{
    std::vector<std::string> lines;
    for (const Sink &sink : m_sinks)
        lines.push_back(std::to_string(sink.nCookie) + " object " + std::to_string(sink.nObject));
    return lines;
}
