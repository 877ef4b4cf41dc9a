// The window logic on the program's own node access and trace output, as the
// program wires it, on a machine without node libraries.
#include "gui/adapters/FixNodeAccess.h"
#include "gui/adapters/TraceChannelOutput.h"
#include "tests/app/DialogFixture.h"

#include <gmock/gmock.h>

namespace {

TEST(RealLayers, WithoutNodeLibrariesTheNodeIsNotFoundAndTheGoodbyeStillRuns)
{
    TempDirectory dir;
    CFixNodeAccess node;
    CTraceChannelOutput trace;
    FakeServerFactory servers;
    FakeDialogHost host(IDD_QUORVEL_DIALOG);
    CQuorvelDlg dlg({node, trace, servers},
                    {.programPath = dir.Path() + "/quorvel", .debug = true});
    host.Open(dlg);

    host.Advance(100);
    EXPECT_EQ(host.GetControlText(IDC_STATUS), "iFIX nicht gefunden.");
    // The node is looked for again while the program runs.
    EXPECT_EQ(dlg.m_nTimer, CQuorvelDlg::kStartTimer);

    dlg.OnDestroy();
    EXPECT_THAT(servers.log, ::testing::ElementsAre("advise", "command [exit()]", "unadvise 42", "released"));
}

} // namespace
