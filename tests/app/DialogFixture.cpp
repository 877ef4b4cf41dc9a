/*
 * Builds the window logic over the fixture's fakes and gives tests the files and alarms it works
 * on. Whatever it should find at its start (profile, node answers, events, clock) must be set
 * before Open, which passes the services and start values in at construction. ProfileEntries
 * parses the file itself, so a test sees what was really written.
 */
#include "tests/app/DialogFixture.h"

#include "journal/JournalPlace.h"
#include "platform/PrivateFolder.h"

#include <filesystem>
#include <fstream>
#include <sstream>

bool DialogTest::ProfileExists() const { return std::filesystem::exists(ProfilePath()); }

void DialogTest::WriteProfile(const std::string &content) const
{
    std::ofstream(ProfilePath(), std::ios::binary) << content;
}

std::map<std::string, std::string> DialogTest::ProfileEntries() const
{
    std::map<std::string, std::string> entries;
    std::ifstream file(ProfilePath(), std::ios::binary);
    std::string line;
    std::string section;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The size check keeps a lone "[" from passing as a section.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const auto equals = line.find('=');
        // Splits at the first equals sign: under [A], "k=x=y" becomes "A/k" -> "x=y". Other lines
        // are skipped, and a repeated key keeps its last value.
        if (equals != std::string::npos)
            entries[section + "/" + line.substr(0, equals)] = line.substr(equals + 1);
    }
    return entries;
}

CQuorvelDlg &DialogTest::Open(int startDelay, bool debug)
{
    // A second Open constructs the new window before the old one is destroyed, so a test that
    // plays a restart resets dlg first.
    dlg = std::make_unique<CQuorvelDlg>(
        CQuorvelServices{node, trace, servers, events, serviceManager, clock},
        CQuorvelStart{.programPath = ProgramPath(),
                      .startDelay = startDelay,
                      .debug = debug,
                      .nodeSearchSeconds = nodeSearchSeconds,
                      .stateDirectory = StateDirectory()});
    EXPECT_TRUE(host.Open(*dlg));
    return *dlg;
}

std::string DialogTest::JournalPath() const
{
    return journal::JournalDirectory(StateDirectory()) + "/"
        + journal::JournalFileName(platform::CurrentUserId(), ProfilePath(), 1);
}

CFixMessage DialogTest::Alarm(const std::string &tag)
{
    CFixMessage msg;
    msg.m_bComming = true;
    msg.m_strArea = "Norvicaster.Team1";
    msg.m_strNode = "SCADA1";
    msg.m_strTag = tag;
    msg.m_strText = "Alarm " + tag;
    msg.m_nPriority = 3;
    msg.m_nState = -1;
    return msg;
}
