#include "platform/ProfileText.h"

#include "platform/AsciiCase.h"
#include "platform/ProcessText.h"
#include "platform/ProfileEncoding.h"

#include <climits>
#include <cstdint>

namespace platform {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

enum class LineKind
{
    Blank,
    Comment,
    Section,
    Entry,
};

struct ParsedLine
{
    LineKind kind = LineKind::Blank;
    std::string_view name;   // section name or key
    std::string_view value;  // raw text behind '=' of an entry
    bool hasValue = false;   // false for a key line without '='
};

// One line of the contents: [begin, contentEnd) is its text without the line
// end, [begin, end) the text with it.
struct LineSpan
{
    std::size_t begin;
    std::size_t contentEnd;
    std::size_t end;
};

class LineCursor
{
public:
    explicit LineCursor(std::string_view contents) : m_contents(contents)
    {
        if (m_contents.substr(0, kByteOrderMark.size()) == kByteOrderMark)
            m_position = kByteOrderMark.size();
    }

    // A line ends at CR LF, at a lone LF and at a lone CR, as the Windows
    // profile functions read it.
    bool Next(LineSpan &line)
    {
        if (m_position >= m_contents.size())
            return false;
        line.begin = m_position;
        const std::size_t lineEnd = m_contents.find_first_of("\r\n", m_position);
        if (lineEnd == std::string_view::npos) {
            line.contentEnd = line.end = m_contents.size();
        } else {
            line.contentEnd = lineEnd;
            line.end = lineEnd + 1;
            if (m_contents[lineEnd] == '\r' && line.end < m_contents.size() && m_contents[line.end] == '\n')
                ++line.end;
        }
        m_position = line.end;
        return true;
    }

    std::string_view Text(const LineSpan &line) const
    {
        return m_contents.substr(line.begin, line.contentEnd - line.begin);
    }

private:
    std::string_view m_contents;
    std::size_t m_position = 0;
};

// The white space that the Windows profile functions remove around names
// and values: blank, tab, vertical tab and form feed.
bool IsSpaceOrTab(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view TrimSpaceAndTab(std::string_view text)
{
    while (!text.empty() && IsSpaceOrTab(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpaceOrTab(text.back()))
        text.remove_suffix(1);
    return text;
}

ParsedLine ParseLine(std::string_view text)
{
    ParsedLine line;
    while (!text.empty() && IsSpaceOrTab(text.front()))
        text.remove_prefix(1);
    if (TrimSpaceAndTab(text).empty())
        return line;
    if (text.front() == ';' || text.front() == '#') {
        line.kind = LineKind::Comment;
        return line;
    }
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        // Without its closing bracket the line is no header: it reads as a key.
        if (close != std::string_view::npos) {
            line.kind = LineKind::Section;
            line.name = TrimSpaceAndTab(text.substr(1, close - 1));
            return line;
        }
    }
    line.kind = LineKind::Entry;
    const std::size_t equals = text.find('=');
    // A key without '=' is still a key: it reads as missing, and a write of
    // that key gives it its value in place.
    line.hasValue = equals != std::string_view::npos;
    line.name = TrimSpaceAndTab(text.substr(0, equals));
    if (line.hasValue)
        line.value = text.substr(equals + 1);
    return line;
}

bool HoldsLineBreakOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsStorableName(std::string_view name)
{
    return !name.empty() && !HoldsLineBreakOrNul(name) && !IsSpaceOrTab(name.front())
           && !IsSpaceOrTab(name.back());
}

bool IsStorableSection(std::string_view section)
{
    return IsStorableName(section) && section.find(']') == std::string_view::npos;
}

bool IsStorableKey(std::string_view key)
{
    return IsStorableName(key) && key.find('=') == std::string_view::npos && key.front() != ';'
           && key.front() != '#' && key.front() != '[';
}

std::string EntryLine(std::string_view key, std::string_view value)
{
    std::string line;
    line.reserve(key.size() + value.size() + 3);
    line.append(key).append("=").append(value).append(kLineEnd);
    return line;
}

// Gives the last line of the text its line end, if it has none yet.
void EndLastLine(std::string &text)
{
    if (text.empty() || text.back() == '\n' || text.back() == '\r' || text == kByteOrderMark)
        return;
    text.append(kLineEnd);
}

} // namespace

std::optional<std::string> FindProfileValue(std::string_view contents, std::string_view section,
                                            std::string_view key)
{
    if (const std::optional<std::string> text = DecodeUtf16Profile(contents)) {
        const std::optional<std::string> value =
            FindProfileValue(*text, ProcessTextToUtf8(section), ProcessTextToUtf8(key));
        if (!value)
            return std::nullopt;
        return Utf8ToProcessText(*value);
    }
    LineCursor cursor(contents);
    LineSpan span{};
    bool inSection = false;
    while (cursor.Next(span)) {
        const ParsedLine line = ParseLine(cursor.Text(span));
        if (line.kind == LineKind::Section) {
            // Only the first section of that name counts.
            if (inSection)
                return std::nullopt;
            inSection = EqualsIgnoringAsciiCase(line.name, section);
        } else if (inSection && line.kind == LineKind::Entry && EqualsIgnoringAsciiCase(line.name, key)) {
            if (!line.hasValue)
                return std::nullopt;
            std::string_view value = TrimSpaceAndTab(line.value);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
    }
    return std::nullopt;
}

std::optional<std::string> SetProfileValue(std::string_view contents, std::string_view section,
                                           std::string_view key, std::string_view value)
{
    if (!IsStorableSection(section) || !IsStorableKey(key) || HoldsLineBreakOrNul(value))
        return std::nullopt;
    // A UTF-16 file stays UTF-16: appending 8-bit lines would leave it
    // readable by neither side.
    if (const std::optional<std::string> text = DecodeUtf16Profile(contents)) {
        const std::optional<std::string> updated = SetProfileValue(
            *text, ProcessTextToUtf8(section), ProcessTextToUtf8(key), ProcessTextToUtf8(value));
        if (!updated)
            return std::nullopt;
        return EncodeUtf16Profile(*updated);
    }

    std::string result;
    result.reserve(contents.size() + section.size() + key.size() + value.size() + 8);

    LineCursor cursor(contents);
    LineSpan span{};
    bool inSection = false;
    std::size_t insertAt = 0;  // behind the header or the last entry of the section
    while (cursor.Next(span)) {
        const ParsedLine line = ParseLine(cursor.Text(span));
        if (line.kind == LineKind::Section) {
            if (inSection)
                break;
            inSection = EqualsIgnoringAsciiCase(line.name, section);
            insertAt = span.end;
        } else if (inSection && line.kind == LineKind::Entry) {
            if (EqualsIgnoringAsciiCase(line.name, key)) {
                result.append(contents.substr(0, span.begin));
                result.append(EntryLine(key, value));
                result.append(contents.substr(span.end));
                return result;
            }
            insertAt = span.end;
        }
    }
    if (inSection) {
        result.append(contents.substr(0, insertAt));
        EndLastLine(result);
        result.append(EntryLine(key, value));
        result.append(contents.substr(insertAt));
        return result;
    }

    result.append(contents);
    EndLastLine(result);
    result.append("[").append(section).append("]").append(kLineEnd);
    result.append(EntryLine(key, value));
    return result;
}

int ParseProfileInt(std::string_view value)
{
    std::size_t position = 0;
    while (position < value.size() && IsSpaceOrTab(value[position]))
        ++position;
    bool negative = false;
    if (position < value.size() && (value[position] == '-' || value[position] == '+'))
        negative = value[position++] == '-';
    std::int64_t number = 0;
    for (; position < value.size() && value[position] >= '0' && value[position] <= '9'; ++position) {
        // Past the 32-bit range the result is clamped; stop growing.
        if (number <= std::int64_t{INT_MAX} + 1)
            number = number * 10 + (value[position] - '0');
    }
    if (negative)
        number = -number;
    if (number > INT_MAX)
        return INT_MAX;
    if (number < INT_MIN)
        return INT_MIN;
    return static_cast<int>(number);
}

} // namespace platform
