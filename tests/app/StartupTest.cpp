// Start-up without a window system: the switches, the hand-over to a running
// copy, and what the running copy does for a second start.
#include "app/QuorvelApp.h"
#include "app/QuorvelCommandLineInfo.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One command line and the three values it must leave in the application.
struct SwitchRow
{
    const char *name;
    // The switches alone; the program's own name is not among them.
    std::vector<std::string> arguments;
    ShowCommand show;
    int startDelay;
    bool debug;
};

// A switch takes one slash or dash and any case, but the name must match in full. Delays are read
// as C reads numbers: 010 is 8, 0x10 is 16, \" +7s\" is 7 and abc is 0. Values above 120 and
// negative ones become 120. 4294967301 is 2^32 + 5, so a number cut to 32 bits would wrongly pass
// as 5.
const SwitchRow kSwitchRows[] = {
    {"Nothing", {}, ShowCommand::Show, 0, false},
    {"SlashHideLower", {"/hide"}, ShowCommand::Hide, 0, false},
    {"DashHide", {"-HIDE"}, ShowCommand::Hide, 0, false},
    {"SlashHideMixed", {"/Hide"}, ShowCommand::Hide, 0, false},
    {"HideWithoutSlash", {"HIDE"}, ShowCommand::Show, 0, false},
    {"Hidden", {"/HIDDEN"}, ShowCommand::Show, 0, false},
    {"DoubleDashHide", {"--HIDE"}, ShowCommand::Show, 0, false},
    {"Delay30", {"/DELAY:30"}, ShowCommand::Show, 30, false},
    {"DelayOctal", {"/delay:010"}, ShowCommand::Show, 8, false},
    {"DelayHex", {"/DELAY:0x10"}, ShowCommand::Show, 16, false},
    {"DelayLetters", {"/DELAY:abc"}, ShowCommand::Show, 0, false},
    {"DelayBare", {"/DELAY:"}, ShowCommand::Show, 0, false},
    {"DelayNegative", {"/DELAY:-5"}, ShowCommand::Show, 120, false},
    {"DelayTooLong", {"/DELAY:500"}, ShowCommand::Show, 120, false},
    {"DelayLimit", {"-DELAY:120"}, ShowCommand::Show, 120, false},
    {"DelayBlanksAndSign", {"/DELAY: +7s"}, ShowCommand::Show, 7, false},
    {"DelayHuge", {"/DELAY:99999999999"}, ShowCommand::Show, 120, false},
    {"DelayBeyond32Bits", {"/DELAY:4294967301"}, ShowCommand::Show, 120, false},
    {"DelayLastCounts", {"/DELAY:5", "/DELAY:9"}, ShowCommand::Show, 9, false},
    {"DelayWithoutSlash", {"DELAY:5"}, ShowCommand::Show, 0, false},
    {"Debug", {"/DEBUG"}, ShowCommand::Show, 0, true},
    {"DebugLower", {"-debug"}, ShowCommand::Show, 0, true},
    {"DebugX", {"/DEBUGX"}, ShowCommand::Show, 0, false},
    {"AllThree", {"/DEBUG", "/HIDE", "/DELAY:5"}, ShowCommand::Hide, 5, true},
    {"OthersIgnored", {"file.txt", "/X", "-", "/", ""}, ShowCommand::Show, 0, false},
};

// GoogleTest finds this overload through the namespace of the row's type and prints the name in
// place of the raw bytes.
void PrintTo(const SwitchRow &row, std::ostream *out)
{
    *out << row.name;
}

class Switches : public testing::TestWithParam<SwitchRow>
{
};

// Each row starts with a fresh application, so no switch carries over. The info object is built on
// the application, and the results are read from the application's members.
TEST_P(Switches, SetTheStartUpState)
{
    CQuorvelApp app;
    CQuorvelCommandLineInfo info(app);
    app.ParseCommandLine(info, GetParam().arguments);
    EXPECT_EQ(app.m_nCmdShow, GetParam().show);
    EXPECT_EQ(app.m_nStartDelay, GetParam().startDelay);
    EXPECT_EQ(app.m_bDebug, GetParam().debug);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Switches, testing::ValuesIn(kSwitchRows),
                         named_rows::RowName());

// A dialog that does nothing, for tests that look only at whether a dialog is made, handed on and
// run.
class NullLogic : public IDialogLogic
{
public:
    int TemplateId() const override { return 102; }
    void AttachHost(IDialogHost *) override {}
    bool OnInitDialog() override { return true; }
    void OnCommand(int, int) override {}
    void OnSysCommand(unsigned) override {}
    void OnCancelCommand(bool) override {}
    void OnOK() override {}
    void OnTimer(int) override {}
    void OnDestroy() override {}
};

// Stands in for the system and writes each call into m_calls, so that a test can check the order
// of the steps as well as the steps. Nothing is really started, restarted or shown.
class FakePlatform : public IAppPlatform
{
public:
    bool HandOverToRunningCopy() override
    {
        m_calls.push_back("hand over");
        return m_bOtherCopyRuns;
    }
    void RegisterForRestart(const std::vector<std::string> &arguments) override
    {
        // Joins the arguments with blanks, so {\"/DELAY:5\", \"/HIDE\"} is recorded as \"restart
        // with /DELAY:5 /HIDE\".
        std::string call = "restart with";
        for (const std::string &argument : arguments)
            call += " " + argument;
        m_calls.push_back(call);
    }
    // Returns at once, as if the user had closed the window right after it opened.
    bool RunMainDialog(IDialogLogic &dialog, ShowCommand show) override
    {
        m_calls.push_back(show == ShowCommand::Hide ? "run hidden" : "run shown");
        m_pRunning = &dialog;
        // Has to be noted during the run, because the application's pointer is null again
        // afterwards. It stays false unless the test has set m_pApp.
        m_bMainWindowSetDuringRun = m_pApp != nullptr && m_pApp->m_pMainWnd == &dialog;
        return true;
    }

    bool m_bOtherCopyRuns = false;
    std::vector<std::string> m_calls;
    IDialogLogic *m_pRunning = nullptr;
    CQuorvelApp *m_pApp = nullptr;
    bool m_bMainWindowSetDuringRun = false;
};

// The hand-over comes before the switches are read. With another copy running, all three switches
// are passed, yet the delay stays 0, debug stays off and no dialog is made.
TEST(StartUp, SecondCopyHandsOverAndReadsNothing)
{
    CQuorvelApp app;
    FakePlatform platform;
    platform.m_bOtherCopyRuns = true;
    bool created = false;
    // InitInstance returns false in each of these tests, whether a window ran or not, so the
    // recorded calls tell the cases apart and not the result.
    EXPECT_FALSE(app.InitInstance({"/DELAY:5", "/DEBUG", "/HIDE"}, platform, [&created](CQuorvelApp &) {
        created = true;
        return std::unique_ptr<IDialogLogic>(new NullLogic);
    }));
    EXPECT_FALSE(created);
    EXPECT_EQ(platform.m_calls, (std::vector<std::string>{"hand over"}));
    EXPECT_EQ(app.m_nStartDelay, 0);
    EXPECT_FALSE(app.m_bDebug);
    EXPECT_EQ(app.ExitInstance(), 0);
}

// Follows the full path: hand-over refused, switches read, dialog made, restart registered, dialog
// run.
TEST(StartUp, FirstCopyMakesTheMainWindowFromTheSwitchesAndRunsIt)
{
    CQuorvelApp app;
    FakePlatform platform;
    platform.m_pApp = &app;
    // Starts at a value no switch gives, so a factory that is not called cannot pass for one that
    // saw a delay.
    int delaySeen = -1;
    bool debugSeen = false;
    IDialogLogic *made = nullptr;
    // The factory receives the application with its switches already applied, so the dialog can be
    // built from them.
    EXPECT_FALSE(app.InitInstance({"/DELAY:5", "/DEBUG", "/HIDE"}, platform, [&](CQuorvelApp &running) {
        delaySeen = running.m_nStartDelay;
        debugSeen = running.m_bDebug;
        auto logic = std::unique_ptr<IDialogLogic>(new NullLogic);
        // Kept before ownership moves to the application. The dialog may be gone once InitInstance
        // returns, so the pointer is compared below but not followed.
        made = logic.get();
        return logic;
    }));
    EXPECT_EQ(delaySeen, 5);
    EXPECT_TRUE(debugSeen);
    // A crash or a hang starts the program again with the same switches.
    EXPECT_EQ(platform.m_calls,
              (std::vector<std::string>{"hand over", "restart with /DELAY:5 /DEBUG /HIDE",
                                        "run hidden"}));
    EXPECT_EQ(platform.m_pRunning, made);
    EXPECT_TRUE(platform.m_bMainWindowSetDuringRun);
    // The main window pointer must not outlive the dialog it points to.
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(app.ExitInstance(), 0);
}

// An empty pointer from the factory ends the start quietly: the only call is the hand-over, so the
// restart is registered after the dialog has been made, and the exit code is still 0.
TEST(StartUp, WithoutAMainWindowNothingRuns)
{
    CQuorvelApp app;
    FakePlatform platform;
    EXPECT_FALSE(app.InitInstance({}, platform, [](CQuorvelApp &) { return std::unique_ptr<IDialogLogic>(); }));
    EXPECT_EQ(platform.m_calls, (std::vector<std::string>{"hand over"}));
    EXPECT_EQ(app.ExitInstance(), 0);
}

// A window that only keeps its state.
class WindowStateHost : public IDialogHost
{
public:
    std::string GetControlText(int) const override { return {}; }
    void SetControlText(int, const std::string &) override {}
    int GetCheck(int) const override { return 0; }
    void SetCheck(int, int) override {}
    int GetCurSel(int) const override { return -1; }
    void SetCurSel(int, int) override {}
    int GetItemCount(int) const override { return 0; }
    std::string GetItemText(int, int) const override { return {}; }
    void EnableControl(int, bool) override {}
    bool IsControlEnabled(int) const override { return true; }
    void SetControlToolTip(int, const std::string &) override {}
    std::string GetControlToolTip(int) const override { return {}; }
    // Show makes the window visible but leaves it minimised; Restore does both. That is why a
    // hidden and minimised window needs the two calls.
    void ShowWindow(ShowCommand command) override
    {
        m_calls.push_back(command == ShowCommand::Show ? "show" : command == ShowCommand::Restore ? "restore" : "other");
        if (command == ShowCommand::Show)
            m_bVisible = true;
        // The comma joins both assignments into one statement, so both depend on the condition.
        if (command == ShowCommand::Restore)
            m_bVisible = true, m_bIconic = false;
    }
    bool IsWindowVisible() const override { return m_bVisible; }
    bool IsIconic() const override { return m_bIconic; }
    void BringToFront() override { m_calls.push_back("front"); }
    void EndDialog(int) override {}
    int SetTimer(int id, unsigned) override { return id; }
    void KillTimer(int) override {}
    void MessageBox(const std::string &) override {}
    int RunModal(IDialogLogic &) override { return 2; }
    bool ShowAbout(const std::string &, const std::string &) override { return false; }

    bool m_bVisible = false;
    bool m_bIconic = false;
    std::vector<std::string> m_calls;
};

// The state a second start finds the window in, and the calls it must cause, in this order.
struct ActivationRow
{
    const char *name;
    bool visible;
    bool iconic;
    std::vector<std::string> calls;
};

void PrintTo(const ActivationRow &row, std::ostream *out)
{
    *out << row.name;
}

class Activation : public testing::TestWithParam<ActivationRow>
{
};

// Whatever the window's state before, it ends visible, not minimised and raised last. Hidden and
// minimised takes the longest way: show, restore, front; a window already in view is just raised.
TEST_P(Activation, ShowsRestoresAndRaises)
{
    WindowStateHost host;
    // The state is set directly in the members, so that m_calls holds nothing but what
    // ActivateMainWindow does.
    host.m_bVisible = GetParam().visible;
    host.m_bIconic = GetParam().iconic;
    ActivateMainWindow(host);
    EXPECT_EQ(host.m_calls, GetParam().calls);
    EXPECT_TRUE(host.m_bVisible);
    EXPECT_FALSE(host.m_bIconic);
}

INSTANTIATE_TEST_SUITE_P(
    SecondStart, Activation,
    testing::Values(ActivationRow{"Visible", true, false, {"front"}},
                    ActivationRow{"Hidden", false, false, {"show", "front"}},
                    ActivationRow{"Minimised", true, true, {"restore", "front"}},
                    ActivationRow{
                        "HiddenWhileMinimised", false, true, {"show", "restore", "front"}}),
    named_rows::RowName());

} // namespace
