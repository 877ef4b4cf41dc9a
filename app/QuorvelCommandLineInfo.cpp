/*
 * Turns the recognised switches into members of the application object, one argument per call.
 * Later switches overwrite earlier ones, and unknown text changes nothing.
 */
#include "app/QuorvelCommandLineInfo.h"

#include "app/QuorvelApp.h"
#include "util/TextHelpers.h"

namespace {

constexpr int kLongestStartDelay = 120;
constexpr char kDelaySwitch[] = "DELAY:";
// sizeof counts the terminating zero, so 7 - 1 leaves the 6 characters of "DELAY:".
constexpr std::size_t kDelaySwitchLength = sizeof(kDelaySwitch) - 1;

// Only the letters of the switches matter; other bytes (UTF-8 among them)
// stay as they are whatever the locale.
std::string ToUpperAscii(std::string text)
{
    for (char &c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

} // namespace

CQuorvelCommandLineInfo::CQuorvelCommandLineInfo(CQuorvelApp &app) : m_app(app) {}

void CQuorvelCommandLineInfo::ParseArgument(const std::string &text, bool isSwitch, bool)
{
    if (!isSwitch)
        return;
    const std::string upper = ToUpperAscii(text);
    if (upper == "HIDE") {
        m_app.m_nCmdShow = ShowCommand::Hide;
    } else if (upper.compare(0, kDelaySwitchLength, kDelaySwitch) == 0) {
        // The text after the colon may be empty; substr at the very end is still valid.
        m_app.m_nStartDelay = ParseLong(upper.substr(kDelaySwitchLength), 0);
        // Values outside the range on either side become the longest delay: 200 and -5 both give
        // 120.
        if (m_app.m_nStartDelay < 0 || m_app.m_nStartDelay > kLongestStartDelay)
            m_app.m_nStartDelay = kLongestStartDelay;
    } else if (upper == "DEBUG") {
        m_app.m_bDebug = true;
    }
}
