/*
 * Turns the messages of a trace client into finished lines and the reply to its polls. Handle
 * chooses by the first byte; text gathers in m_text until a NUL ends it, AddText splits it at
 * newlines, and the unfinished rest waits in m_line for more text, a line header or Finish. Both
 * buffers last from one message to the next, so messages must come in order and Finish last, or
 * the open line is lost.
 */
#include "sim/trace/TraceClientDecoder.h"

#include "platform/LogText.h"

#include <cstdio>

namespace {

const char kPollRequest = 0x02;
const char kLineHeader = 0x09;
const char kText = 0x04;

std::string HexByte(unsigned char c)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", c);
    return text;
}

} // namespace

TraceClientDecoder::TraceClientDecoder(PollAnswer answer)
    : m_answer(answer)
{
}

TraceClientDecoder::Outcome TraceClientDecoder::Handle(const std::string &message, bool truncated)
{
    Outcome outcome;
    if (message.empty()) {
        outcome.note = "empty message ignored";
        return outcome;
    }
    // Checked before the switch, so a cut message leaves the pending text and line untouched.
    if (truncated) {
        outcome.note = "message of type " + HexByte(static_cast<unsigned char>(message[0]))
                       + " too long, ignored";
        return outcome;
    }
    switch (message[0]) {
    case kPollRequest: {
        if (message.size() != 1)
            outcome.note = "poll request of " + std::to_string(message.size()) + " bytes";
        std::string reply(8, '\0');
        // Lowest byte first, state before second: a state of 0x0102 gives 02 01 00 00. With bytes
        // at 4 only state is sent.
        for (int i = 0; i < 4; ++i) {
            reply[i] = static_cast<char>(m_answer.state >> (8 * i));
            reply[4 + i] = static_cast<char>(m_answer.second >> (8 * i));
        }
        outcome.reply = reply.substr(0, static_cast<std::size_t>(m_answer.bytes));
        break;
    }
    case kLineHeader:
        if (message.size() != 5)
            outcome.note = "line header of " + std::to_string(message.size()) + " bytes";
        // A text cut short by the client ends here; so does an open line.
        EndText(outcome.lines);
        FlushLine(outcome.lines);
        break;
    case kText:
        m_text.append(message, 1, std::string::npos);
        if (!m_text.empty() && m_text.back() == '\0') {
            m_text.pop_back();
            EndText(outcome.lines);
        } else if (m_text.size() > kMaxPending) {
            // Passing the text on bounds m_text. A piece without a newline is over kMaxPending in
            // AddText too, so it comes out as a line at once.
            EndText(outcome.lines);
            outcome.note = "text without end, shown in parts";
        }
        break;
    default:
        outcome.note = "unknown message type " + HexByte(static_cast<unsigned char>(message[0])) + " ("
                       + std::to_string(message.size()) + " bytes) ignored";
        break;
    }
    return outcome;
}

std::vector<std::string> TraceClientDecoder::Finish()
{
    std::vector<std::string> lines;
    EndText(lines);
    FlushLine(lines);
    return lines;
}

void TraceClientDecoder::EndText(std::vector<std::string> &lines)
{
    AddText(m_text, lines);
    m_text.clear();
}

void TraceClientDecoder::AddText(const std::string &text, std::vector<std::string> &lines)
{
    // With "x" in m_line, the text "a\nb" yields the line "xa" and leaves "b" open. Empty lines
    // between newlines are kept here, unlike in FlushLine.
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        m_line.append(text, start, end - start);
        lines.push_back(m_line);
        m_line.clear();
    }
    m_line.append(text, start, std::string::npos);
    if (m_line.size() > kMaxPending)
        FlushLine(lines);
}

void TraceClientDecoder::FlushLine(std::vector<std::string> &lines)
{
    if (!m_line.empty())
        lines.push_back(m_line);
    m_line.clear();
}

std::string PrintableLine(const std::string &line)
{
    // Drops one trailing carriage return, so that a CR LF ending does not show up escaped.
    const std::size_t length = !line.empty() && line.back() == '\r' ? line.size() - 1 : line.size();
    return platform::EscapeControlCharacters(std::string_view(line).substr(0, length));
}
