// SIGTERM, SIGINT and SIGHUP reach the program as requests on its event loop.
#include "gui/qt/TerminationSignals.h"

#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

class TerminationSignal : public testing::TestWithParam<int>
{
};

TEST_P(TerminationSignal, ArrivesOnTheEventLoop)
{
    std::vector<int> received;
    {
        CTerminationSignals termination([&received](int signal) { received.push_back(signal); });
        ASSERT_TRUE(termination.IsInstalled());
        // The assertion before this matters: with the default action still in place, raising the
        // signal would end the whole test program.
        ASSERT_EQ(std::raise(GetParam()), 0);
        // Nothing runs inside the signal handler itself.
        EXPECT_TRUE(received.empty());
        // qWaitFor runs the event loop until the callback has filled the list, or gives up after
        // 5000 ms.
        ASSERT_TRUE(QTest::qWaitFor([&received] { return !received.empty(); }, 5000));
        EXPECT_EQ(received, std::vector<int>{GetParam()});

        // Only one object holds the handlers.
        CTerminationSignals second([](int) {});
        EXPECT_FALSE(second.IsInstalled());
    }
    // The block has ended, so both objects are destroyed. With a null new action sigaction only
    // reads the current one, which must be the default again.
    struct sigaction current = {};
    ::sigaction(GetParam(), nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignal, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int> &paramInfo) {
                             // Test names may hold only letters, digits and underscores, and must
                             // differ within the suite.
                             return std::string(paramInfo.param == SIGTERM      ? "SIGTERM"
                                                    : paramInfo.param == SIGINT ? "SIGINT"
                                                                                : "SIGHUP");
                         });

} // namespace
