// A timer message whose identifier is not the running timer's: the running
// timer is the one stopped, so one timer runs afterwards, never two.
#include "tests/app/DialogFixture.h"

namespace {

class StrayTimerTest : public DialogTest {};

TEST_F(StrayTimerTest, PollMessageDuringTheCountdownStopsTheStartTimer)
{
    Open(3);
    host.Advance(100);
    ASSERT_EQ(dlg->m_nTimer, 1);
    ASSERT_TRUE(host.HasTimer(1));

    dlg->OnTimer(2);

    EXPECT_EQ(dlg->m_nTimer, 2);
    EXPECT_FALSE(host.HasTimer(1));
    EXPECT_EQ(host.RunningTimers(), 1u);
}

} // namespace
