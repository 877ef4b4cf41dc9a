// A process killed in the middle of writing its profile leaves the old or the
// new file, never a broken one.
#include "settings/Profile.h"

#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A value that shows whether it arrived whole: the counter at both ends and a
// filler whose length depends on it.
std::string MakeValue(int round, int counter)
{
    const std::string id = std::to_string(round) + "." + std::to_string(counter);
    return id + ":" + std::string(static_cast<std::size_t>(500 + counter * 37 % 3000), 'x') + ":" + id;
}

[[noreturn]] void WriteForever(const std::string &path, int round, int reportFd)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    CProfile profile(path);
    CSection section(profile, "Messages");
    for (int counter = 1; counter < 1000000; ++counter) {
        if (!section.WriteString("TxtComming", MakeValue(round, counter)))
            _exit(2);
        const char done = 1;
        if (write(reportFd, &done, 1) != 1)
            _exit(3);
    }
    _exit(0);
}

constexpr int kRounds = 150;

TEST(ProfileCrashTest, KilledWriterLeavesOldOrNewFile)
{
    TempDirectory dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir.File("quorvel.cfg");
    TempDirectory::WriteFile(path, "[Keep]\r\nOther=unchanged\r\n[Messages]\r\nTxtComming=" + MakeValue(0, 0) + "\r\n");

    std::mt19937 random(20240601);
    int lastRound = 0;
    int lastCounter = 0;
    for (int round = 1; round <= kRounds; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            WriteForever(path, round, fds[1]);
        }
        close(fds[1]);

        // Let a few writes complete, then kill the writer somewhere in the next.
        const int acknowledged = std::uniform_int_distribution<int>(1, 4)(random);
        for (int i = 0; i < acknowledged; ++i) {
            char done = 0;
            ASSERT_EQ(read(fds[0], &done, 1), 1) << "writer ended early in round " << round;
        }
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer failed in round " << round;

        CProfile profile(path);
        const std::string value = profile.GetString("Messages", "TxtComming", "<missing>");
        const std::string id = value.substr(0, value.find(':'));
        const std::size_t dot = id.find('.');
        ASSERT_NE(dot, std::string::npos) << "round " << round << ": " << value.substr(0, 80);
        const int valueRound = std::stoi(id.substr(0, dot));
        const int valueCounter = std::stoi(id.substr(dot + 1));
        ASSERT_EQ(value, MakeValue(valueRound, valueCounter)) << "round " << round;
        // At least the acknowledged writes of this round are in the file.
        EXPECT_EQ(valueRound, round);
        EXPECT_GE(valueCounter, acknowledged);
        EXPECT_EQ(TempDirectory::ReadFile(path),
                  "[Keep]\r\nOther=unchanged\r\n[Messages]\r\nTxtComming=" + value + "\r\n");
        lastRound = valueRound;
        lastCounter = valueCounter;
    }
    EXPECT_EQ(lastRound, kRounds);
    EXPECT_GT(lastCounter, 0);

    // A writer killed mid-write may leave its hidden temporary file; nothing
    // else appears beside the profile but the lock file that writers share.
    int leftovers = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        if (name == "quorvel.cfg" || name == ".quorvel.cfg.lock")
            continue;
        EXPECT_EQ(name.rfind(".quorvel.cfg.tmp", 0), 0u) << name;
        ++leftovers;
    }
    ::testing::Test::RecordProperty("leftover_temporary_files", leftovers);
}

} // namespace
