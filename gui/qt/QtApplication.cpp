#include "gui/qt/QtApplication.h"

#include "gui/qt/ProgramIcon.h"
#include "gui/qt/QtDialogHost.h"
#include "gui/qt/SingleInstance.h"
#include "gui/qt/TerminationSignals.h"
#include "resources/ProgramMessages.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdlib>

namespace {

class CQtAppPlatform : public IAppPlatform
{
public:
    bool HandOverToRunningCopy() override
    {
        switch (m_instance.ClaimInstance()) {
        case CSingleInstance::Claim::First:
        case CSingleInstance::Claim::Unguarded:
            return false;
        case CSingleInstance::Claim::HandedOver:
            return true;
        case CSingleInstance::Claim::NotAnswering:
            QMessageBox::warning(nullptr, QString::fromUtf8(resources::kRunningCopyCaption),
                                 QString::fromUtf8(resources::kRunningCopyNotAnswering));
            return true;
        }
        return false;
    }

    bool RunMainDialog(IDialogLogic &dialog, ShowCommand show) override
    {
        // Signals are delivered through the event loop, and the first loop
        // runs once the window is there.
        // The first close signal starts the orderly shut-down; the copy
        // stops answering later starts at once. A second signal while that
        // runs ends the process.
        CTerminationSignals termination([this](int) {
            m_instance.StopAnswering();
            if (m_pHost != nullptr)
                m_pHost->RequestClose();
        });
        termination.EndAtOnceOnSecondSignal();

        CQtDialogHost host(dialog, nullptr);
        if (!host.IsBuilt())
            return false;
        m_pHost = &host;
        host.InitDialog();
        host.ShowWindow(show);
        m_instance.SetStateProvider([&host] {
            return QStringLiteral("visible=%1 minimized=%2")
                .arg(host.IsWindowVisible() ? 1 : 0)
                .arg(host.IsIconic() ? 1 : 0);
        });
        m_instance.SetActivationHandler([&host] { ActivateMainWindow(host); });

        host.RunModalLoop(show != ShowCommand::Hide);

        m_instance.SetActivationHandler(nullptr);
        m_instance.StopAnswering();
        host.DestroyDialog();
        m_pHost = nullptr;
        return true;
    }

private:
    CSingleInstance m_instance;
    CQtDialogHost *m_pHost = nullptr;
};

} // namespace

void ChooseOffscreenWithoutDisplay()
{
    const bool hasDisplay = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (!hasDisplay && std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

int RunQuorvel(int argc, char **argv, CQuorvelApp &app, const CQuorvelApp::MainWindowFactory &createMainWindow)
{
    std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);

    // Qt is handed the program name only: every other argument is the
    // program's own, and one that Qt would act on (-platform, -reverse,
    // -stylesheet, ...) must have no effect. The platform comes from the
    // environment.
    char programName[] = "quorvel";
    char *qtArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : programName, nullptr};
    int qtArgc = 1;

    ChooseOffscreenWithoutDisplay();
    QApplication application(qtArgc, qtArgv);
    // Hiding the window must not end the program, and the layout is checked
    // against one style.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setWindowIcon(LoadProgramIcon());

    CQtAppPlatform platform;
    app.InitInstance(arguments, platform, createMainWindow);
    return app.ExitInstance();
}
