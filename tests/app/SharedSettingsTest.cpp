// One profile, several users' windows, in the package's layout (the profile
// root:group 0664, its lock file root:group 0660): a change of the settings
// group in one window writes only what changed there, merged into the file
// as it is, so what another user changed meanwhile stays; and no change is
// lost to a lock held by another writer, also with the CPUs starved.
#include "app/QuorvelDlg.h"
#include "platform/FileLock.h"
#include "resources/ResourceIds.h"
#include "settings/ProfileWriter.h"
#include "tests/support/FakeDialogHost.h"
#include "tests/support/FakeNodeAccess.h"
#include "tests/support/FakePagingServer.h"
#include "tests/support/FakeTraceOutput.h"
#include "tests/support/RealUsers.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <sched.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kClicks = 41; // odd: each check box ends checked

std::map<std::string, std::string> Entries(const std::string &path)
{
    std::map<std::string, std::string> entries;
    std::ifstream file(path, std::ios::binary);
    std::string line;
    std::string section;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 2 && line.front() == '[')
            section = line.substr(1, line.size() - 2);
        else if (const auto equals = line.find('='); equals != std::string::npos)
            entries[section + "/" + line.substr(0, equals)] = line.substr(equals + 1);
    }
    return entries;
}

// Pins the calling process to the first CPU it may use.
void PinToOneCpu()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
            return;
        }
    }
}

class SharedSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!users.Problem().empty())
            GTEST_SKIP() << "two real users are needed: " << users.Problem();
        ::chmod(base.Path().c_str(), 0755);
        std::ofstream(Profile(), std::ios::binary) << "[Messages]\r\nTxtComming=KOMMT\r\n";
        std::ofstream(platform::FileLock::LockPathFor(Profile()), std::ios::binary);
        for (const auto &[file, mode] :
             {std::pair{Profile(), 0664}, {platform::FileLock::LockPathFor(Profile()), 0660}}) {
            ASSERT_EQ(::chown(file.c_str(), 0, users.Group()), 0);
            ::chmod(file.c_str(), static_cast<mode_t>(mode));
        }
        // The folder is root's, as /opt/quorvel: nobody else may create files.
    }
    void TearDown() override
    {
        for (const pid_t spinner : spinners) {
            ::kill(spinner, SIGKILL);
            ::waitpid(spinner, nullptr, 0);
        }
    }

    std::string Program() const { return base.File("quorvel"); }
    std::string Profile() const { return base.File("quorvel.cfg"); }

    // Busy processes on the one CPU the windows are pinned to.
    void StarveTheCpu(int count)
    {
        for (int index = 0; index < count; ++index) {
            const pid_t child = ::fork();
            if (child == 0) {
                PinToOneCpu();
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            spinners.push_back(child);
        }
    }

    // The user's window: waits for the start, clicks the check box kClicks
    // times, and ends once every change is in the file.
    pid_t StartWindow(const RealUsers::User &user, int checkBox, int start, bool pinned)
    {
        const pid_t child = ::fork();
        if (child != 0)
            return child;
        if (pinned)
            PinToOneCpu();
        const std::string program = Program();
        const std::string profile = Profile();
        const int result = RealUsers::RunAs(user, [&] {
            ::alarm(120);
            FakeNodeAccess node;
            FakeTraceOutput trace;
            FakeServerFactory servers;
            FakeDialogHost host{IDD_QUORVEL_DIALOG};
            TempDirectory state{"quorvel-state"};
            CQuorvelDlg dlg(CQuorvelServices{node, trace, servers},
                            CQuorvelStart{.programPath = program, .stateDirectory = state.Path()});
            if (!host.Open(dlg))
                return 3;
            char go = 0;
            if (::read(start, &go, 1) != 1)
                return 4;
            for (int click = 0; click < kClicks; ++click)
                host.Click(checkBox);
            CProfileWriter::Instance().Drain(profile);
            return host.GetControlText(IDC_STATUS).find("nicht gespeichert") == std::string::npos
                ? 0
                : 5;
        });
        ::_exit(result);
    }

    // Both windows at once; true when both ended well.
    bool RunBoth(bool pinned)
    {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return false;
        const pid_t a = StartWindow(users[0], IDC_ADD_NODE, pipeEnds[0], pinned);
        const pid_t b = StartWindow(users[1], IDC_ADD_TAG, pipeEnds[0], pinned);
        // Both have read the profile before either changes it.
        ::usleep(300 * 1000);
        const char go[2] = {'g', 'g'};
        const bool started = ::write(pipeEnds[1], go, 2) == 2;
        bool fine = started;
        for (const pid_t child : {a, b}) {
            int status = 0;
            fine = ::waitpid(child, &status, 0) == child && WIFEXITED(status)
                && WEXITSTATUS(status) == 0 && fine;
        }
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return fine;
    }

    TempDirectory base{"quorvel-shared"};
    TempDirectory homes{"quorvel-homes"};
    RealUsers users{{"qvsa", "qvsb"}, homes.Path()};
    std::vector<pid_t> spinners;
};

TEST_F(SharedSettingsTest, TwoUsersChangingTheGroupAtOnceKeepBothChanges)
{
    ASSERT_TRUE(RunBoth(false));
    const auto entries = Entries(Profile());
    EXPECT_EQ(entries.at("Messages/AddNode"), "1");
    EXPECT_EQ(entries.at("Messages/AddTag"), "1");
    EXPECT_EQ(entries.at("Messages/TxtComming"), "KOMMT");
    // Only keys a window changed are written: the others keep their defaults.
    EXPECT_EQ(entries.count("Messages/UseMessagePriority"), 0u);
}

TEST_F(SharedSettingsTest, OnStarvedCpusNoChangeIsLost)
{
    StarveTheCpu(6);
    ASSERT_TRUE(RunBoth(true));
    const auto entries = Entries(Profile());
    EXPECT_EQ(entries.at("Messages/AddNode"), "1");
    EXPECT_EQ(entries.at("Messages/AddTag"), "1");
    EXPECT_EQ(entries.at("Messages/TxtComming"), "KOMMT");
}

} // namespace
