/*
 * Sends trace text to a server over a named pipe and keeps the state the server reports. Connect
 * opens the pipe and polls, at most once per interval; the write methods never open it and drop
 * their text while it is closed. Pipe writes and polls run under m_lock, and a failed write or a
 * broken read closes the handle, so a later Connect can open it anew. WriteFormatted builds its
 * text first and passes it to WriteText, which cuts it into messages.
 */
#include "trace/TraceChannel.h"

#include "trace/SectionLock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

const unsigned char kPollRequest = 0x02;
const unsigned char kLineHeader = 0x09;
const unsigned char kText = 0x04;
const char kPipeNameSuffix[] = "\\pipe\\veltrano.VIGL4";

const std::size_t kFirstFormatBufferSize = 4096;
// Sizes double from 4096 and must stay below this limit, so the largest buffer tried is 0x8000000
// bytes.
const std::size_t kFormatBufferLimit = 0x10000000;

std::uint32_t ReadLittleEndian32(const unsigned char *bytes)
{
    // Each byte is widened before its shift, so a high top byte cannot overflow a signed int. The
    // bytes 2A 00 00 00 give 42.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8
           | static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void WriteLittleEndian32(unsigned char *bytes, std::uint32_t value)
{
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
    bytes[2] = static_cast<unsigned char>(value >> 16);
    bytes[3] = static_cast<unsigned char>(value >> 24);
}

} // namespace

CTraceChannel::CTraceChannel(ServerNameSource serverName, TickSource tickCount)
    : m_serverName(std::move(serverName))
    , m_tickCount(std::move(tickCount))
{
    // Dated back by one interval, so the first attempt is not delayed.
    m_dwLastAttempt = m_tickCount() - kConnectInterval;
}

CTraceChannel::~CTraceChannel()
{
    m_bClosed = true;
    const platform::PipeHandle pipe = m_hPipe.exchange(platform::kNoPipe);
    platform::ClosePipe(pipe);
}

std::uint32_t CTraceChannel::Connect()
{
    if (m_bClosed)
        return 0;
    // The server name is asked for once, at the first Connect rather than in the constructor;
    // until then GetPipeName returns an empty string.
    std::call_once(m_pipeNameBuilt, [this] {
        const std::string server = m_serverName ? m_serverName() : std::string(".");
        m_strPipeName = "\\\\" + server + kPipeNameSuffix;
    });

    const std::uint32_t now = m_tickCount();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ticks.
    if (static_cast<std::uint32_t>(now - m_dwLastAttempt) < kConnectInterval)
        return m_nServerState;
    // Noted before the attempt, so a failed one also has to wait out the interval.
    m_dwLastAttempt = now;

    CSectionLock lock(&m_lock, true);
    // A name too long for the platform's pipe names is never opened.
    if (m_hPipe == platform::kNoPipe && m_strPipeName.size() <= kMaxPipeName)
        m_hPipe = platform::OpenPipe(m_strPipeName);
    if (m_hPipe == platform::kNoPipe)
        m_nServerState = 0;
    else
        PollServer();
    lock.Unlock();
    return m_nServerState;
}

void CTraceChannel::PollServer()
{
    // A reply that came after the last wait ended belongs to that poll.
    std::size_t written = 0;
    if (!platform::DiscardPipeInput(m_hPipe)
        || !platform::WritePipe(m_hPipe, &kPollRequest, 1, written)) {
        ClosePipeHandle();
        m_nServerState = 0;
        return;
    }
    unsigned char reply[8];
    std::size_t received = 0;
    const platform::PipeRead read = platform::ReadPipe(m_hPipe, reply, sizeof reply, received);
    // A late reply is dropped at the next poll; a broken pipe is a server gone.
    if (read == platform::PipeRead::Broken) {
        ClosePipeHandle();
        m_nServerState = 0;
    }
    // Without a message, a pipe that is still open keeps the state and second value of the last
    // poll.
    if (read != platform::PipeRead::Message)
        return;
    // A reply under four bytes leaves the state alone but still resets the second value.
    if (received >= 4)
        m_nServerState = ReadLittleEndian32(reply);
    m_nSecondValue = received == 8 ? ReadLittleEndian32(reply + 4) : kDefaultSecondValue;
}

void CTraceChannel::WriteLineHeader(std::uint32_t value)
{
    if (!CanWrite())
        return;
    CSectionLock lock(&m_lock, true);
    // Another thread may have closed the handle while this one waited.
    if (m_hPipe != platform::kNoPipe) {
        // The type byte is followed by the value, low byte first: 0x80000000 goes out as 09 00 00
        // 00 80.
        unsigned char header[5] = {kLineHeader};
        WriteLittleEndian32(header + 1, value);
        std::size_t written = 0;
        if (!platform::WritePipe(m_hPipe, header, sizeof header, written))
            ClosePipeHandle();
    }
    lock.Unlock();
}

void CTraceChannel::WriteText(const char *text)
{
    if (!CanWrite())
        return;
    if (text == nullptr)
        text = "";
    CSectionLock lock(&m_lock, true);
    // Counting the NUL means even an empty text sends one message, of two bytes.
    const std::size_t streamSize = std::strlen(text) + 1; // the NUL goes out too
    // Sized for the largest piece and reused for each; the extra byte in front holds the type.
    std::vector<unsigned char> message(1 + std::min(streamSize, kMaxTextPiece));
    message[0] = kText;
    std::size_t position = 0;
    while (position < streamSize && m_hPipe != platform::kNoPipe) {
        // Only the last piece carries the NUL, so a text of several pieces has a single end mark.
        const std::size_t n = std::min(streamSize - position, kMaxTextPiece);
        std::memcpy(message.data() + 1, text + position, n);
        std::size_t written = 0;
        if (!platform::WritePipe(m_hPipe, message.data(), n + 1, written)) {
            ClosePipeHandle();
            break;
        }
        if (written < n + 1)
            break; // the rest of this text is dropped; the pipe stays
        position += n;
    }
    lock.Unlock();
}

void CTraceChannel::WriteFormatted(const char *format, std::va_list args)
{
    // Nothing would go out; spare the formatting.
    if (!CanWrite())
        return;
    if (format == nullptr)
        return;
    std::unique_ptr<char[]> line;
    for (std::size_t size = kFirstFormatBufferSize; size < kFormatBufferLimit; size *= 2) {
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
        if (!buffer)
            break;
        std::va_list attempt;
        // vsnprintf uses up the list it is given, so each size needs a fresh copy.
        va_copy(attempt, args);
        const int length = std::vsnprintf(buffer.get(), size, format, attempt);
        va_end(attempt);
        // A format the C library refuses would be refused at every size.
        if (length < 0)
            break;
        // The length leaves out the NUL: 4095 characters fit into 4096 bytes, 4096 need the next
        // size.
        if (static_cast<std::size_t>(length) < size) {
            line = std::move(buffer);
            break;
        }
    }
    // Still empty if formatting failed or no buffer was big enough; then nothing is sent.
    if (line)
        WriteText(line.get());
}

bool CTraceChannel::CanWrite()
{
    if (m_hPipe != platform::kNoPipe)
        return true;
    // With no pipe open, a state from an earlier connection no longer holds.
    m_nServerState = 0;
    return false;
}

std::string CTraceChannel::GetPipeName() const
{
    return m_strPipeName;
}

void CTraceChannel::ClosePipeHandle()
{
    // The exchange hands the handle to one caller only, so it cannot be closed twice.
    platform::ClosePipe(m_hPipe.exchange(platform::kNoPipe));
}
