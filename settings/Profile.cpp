#include "settings/Profile.h"

#include "platform/PrivateProfile.h"
#include "platform/ProgramPath.h"
#include "settings/ProfileWriter.h"
#include "util/PathHelpers.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t kSmallBufferSize = 2048;
constexpr std::uint32_t kLargeBufferSize = 60000;
// A read that comes this close to filling the small buffer may have been cut.
constexpr std::uint32_t kSmallBufferReserve = 20;

std::string DefaultProfilePath()
{
    const std::string program = platform::GetProgramFilePath();
    return program.empty() ? std::string() : ProfilePathForProgram(program);
}

// What the reader removes at the ends of a value: blanks, tabs, vertical
// tabs and form feeds. (Line breaks become blanks before the write.)
bool IsTrimmedByReader(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// The reader removes those characters at both ends and one pair of
// enclosing quotes; quoting keeps them.
bool NeedsQuotes(const std::string &value)
{
    if (value.empty())
        return false;
    if (IsTrimmedByReader(value.front()) || IsTrimmedByReader(value.back()))
        return true;
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
}

} // namespace

CProfile::CProfile() : m_strPath(DefaultProfilePath()) {}

CProfile::CProfile(std::string path) : m_strPath(std::move(path)) {}

CProfile::~CProfile()
{
    // Writes still gathered go to the file; a caller that must know whether
    // they were stored calls EndWrites itself, nobody is left to tell here.
    (void)EndWrites();
}

int CProfile::GetInt(const std::string &section, const std::string &key, int defaultValue) const
{
    return platform::PrivateProfileReadInt(section, key, defaultValue, m_strPath);
}

std::string CProfile::GetString(const std::string &section, const std::string &key,
                                const std::string &defaultValue) const
{
    char buffer[kSmallBufferSize];
    const std::uint32_t count =
        platform::PrivateProfileReadString(section, key, defaultValue, buffer, kSmallBufferSize, m_strPath);
    if (count + kSmallBufferReserve < kSmallBufferSize)
        return buffer;
    std::vector<char> large(kLargeBufferSize);
    platform::PrivateProfileReadString(section, key, defaultValue, large.data(), kLargeBufferSize, m_strPath);
    return large.data();
}

bool CProfile::WriteString(const std::string &section, const std::string &key, const std::string &value)
{
    // In UTF-8 the bytes 13 and 10 are always whole characters.
    std::string text = value;
    for (char &c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    if (m_bGathering) {
        m_pending.push_back({section, key, std::move(text)});
        return true;
    }
    return CProfileWriter::Instance().Write(m_strPath, {{section, key, std::move(text)}});
}

void CProfile::BeginWrites()
{
    m_bGathering = true;
}

bool CProfile::EndWrites()
{
    if (!m_bGathering)
        return true;
    m_bGathering = false;
    if (m_pending.empty())
        return true;
    std::vector<platform::ProfileEntry> entries;
    entries.swap(m_pending);
    return CProfileWriter::Instance().Write(m_strPath, std::move(entries));
}

CSection::CSection(CProfile &profile, std::string name) : m_pProfile(&profile), m_strName(std::move(name)) {}

CSection::~CSection() = default;

int CSection::GetInt(const std::string &key, int &target, int defaultValue) const
{
    target = m_pProfile->GetInt(m_strName, key, defaultValue);
    return target;
}

void CSection::GetString(const std::string &key, std::string &target, const std::string &defaultValue) const
{
    target = m_pProfile->GetString(m_strName, key, defaultValue);
}

bool CSection::WriteInt(const std::string &key, int value)
{
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return m_pProfile->WriteString(m_strName, key, buffer);
}

bool CSection::WriteString(const std::string &key, const std::string &value)
{
    if (NeedsQuotes(value))
        return m_pProfile->WriteString(m_strName, key, "\"" + value + "\"");
    return m_pProfile->WriteString(m_strName, key, value);
}
