// The loader reads LD_LIBRARY_PATH only when a process starts, so this
// program puts the simulated node's directory on it and starts itself again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr const char *kRestarted = "QUORVEL_NODE_ROAD_RESTARTED";
}

int main(int argc, char **argv)
{
    if (std::getenv(kRestarted) == nullptr) {
        std::string searchPath = FIXSIM_IFIX_NODE_DIR;
        if (const char *old = std::getenv("LD_LIBRARY_PATH"); old != nullptr && *old != '\0')
            searchPath += std::string(":") + old;
        ::setenv("LD_LIBRARY_PATH", searchPath.c_str(), 1);
        ::setenv(kRestarted, "1", 1);
        ::execv("/proc/self/exe", argv);
        std::perror("execv");
        return 127;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
