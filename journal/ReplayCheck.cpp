#include "journal/ReplayCheck.h"

#include "ifix/FixLibraryAbi.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace journal {

namespace {

// The longest text either record layout holds in the field.
constexpr std::size_t kNodeRoom = std::max(FIX32_NODE_ROOM, IFIX_NODE_ROOM);
constexpr std::size_t kTagRoom = std::max({FIX32_TAG_ROOM, IFIX_TAG_ROOM, IFIX_TAG2_ROOM});
constexpr std::size_t kTextRoom = std::max(FIX32_TEXT_ROOM, IFIX_TEXT_ROOM);
constexpr std::size_t kAreaRoom = IFIX_AREA_NAME_ROOM;
constexpr std::size_t kUserTextRoom = std::max(IFIX_USER_TEXT1_ROOM, IFIX_USER_TEXT2_ROOM);

std::string Shown(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02X", byte);
        return code;
    }
    return std::string("'") + c + "'";
}

std::string WhyNotAText(std::string_view what, const std::string &text, std::size_t room)
{
    if (text.size() > room)
        return std::string(what) + " is longer than the node's record holds";
    if (text.find('\0') != std::string::npos)
        return std::string(what) + " holds a NUL";
    return {};
}

// Names on the node are identifiers: none holds a quote, a bracket, a
// parenthesis, the call id's separator or a control character, and any of
// them would end the call id's argument in the server's command early.
std::string WhyNotAName(std::string_view what, const std::string &name, std::size_t room)
{
    std::string why = WhyNotAText(what, name, room);
    if (!why.empty())
        return why;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F
            || std::string_view("\"()[]|").find(c) != std::string_view::npos)
            return std::string(what) + " holds " + Shown(c);
    }
    return {};
}

} // namespace

std::string WhyNotANodeRecord(const CFixMessage &record)
{
    for (std::string why : {WhyNotAName("the node name", record.m_strNode, kNodeRoom),
                            WhyNotAName("the tag name", record.m_strTag, kTagRoom),
                            WhyNotAText("the area", record.m_strArea, kAreaRoom),
                            WhyNotAText("the text", record.m_strText, kTextRoom),
                            WhyNotAText("user text 1", record.m_strUserTxt1, kUserTextRoom),
                            WhyNotAText("user text 2", record.m_strUserTxt2, kUserTextRoom)}) {
        if (!why.empty())
            return why;
    }
    if (record.m_nPriority != 0 && record.m_nPriority != 3 && record.m_nPriority != 4)
        return "its priority " + std::to_string(record.m_nPriority) + " is none the node gives";
    return {};
}

} // namespace journal
