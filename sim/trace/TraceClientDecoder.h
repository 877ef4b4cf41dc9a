#pragma once
// What the trace viewer does with the messages of one client: answers polls,
// joins the text pieces of each text, and cuts the texts into lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PollAnswer
{
    std::uint32_t state = 1;
    std::uint32_t second = 0;
    int bytes = 8; // 8, 4, 2, or 0 for no answer
};

class TraceClientDecoder
{
public:
    // Longest text or line kept while waiting for its end; longer ones are
    // shown in parts rather than held without limit.
    static constexpr std::size_t kMaxPending = 1 << 20;

    struct Outcome
    {
        std::vector<std::string> lines; // complete lines, without their line feed
        std::string reply;              // to send back; empty: nothing
        std::string note;               // about a message that is not as it should be
    };

    explicit TraceClientDecoder(PollAnswer answer);

    // One message as received; truncated: it was longer than what was read.
    Outcome Handle(const std::string &message, bool truncated);
    // The end of the connection: a line still open is complete now.
    std::vector<std::string> Finish();

private:
    // Passes the pieces gathered so far on as a text of their own.
    void EndText(std::vector<std::string> &lines);
    void AddText(const std::string &text, std::vector<std::string> &lines);
    void FlushLine(std::vector<std::string> &lines);

    PollAnswer m_answer;
    std::string m_text; // pieces of a text whose NUL has not come yet
    std::string m_line; // text after the last line feed
};

// The line as it is safe to print on a terminal: a trailing carriage return
// dropped, control characters written as \xNN (platform/LogText.h).
std::string PrintableLine(const std::string &line);
