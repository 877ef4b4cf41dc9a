// The test program doubles as the child processes the store tests need:
// started with "--child COMMAND ...", it runs that command instead of the
// tests (NodeTestSupport.cpp).
#include "tests/windows/node/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--child")
        return RunChildCommand(std::vector<std::string>(argv + 2, argv + argc));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
