// The program's start-up on Qt with a recording logic in place of the main
// window: it prints every call of the host, one per line, so that tests with
// real processes can follow the one-copy rule and the signals.
#include "app/QuorvelApp.h"
#include "gui/qt/QtApplication.h"
#include "resources/ResourceIds.h"
#include "tests/qt/RecordingLogic.h"

#include <QApplication>

#include <cstdio>

namespace {

CQuorvelApp theApp;

} // namespace

int main(int argc, char **argv)
{
    return RunQuorvel(argc, argv, theApp, [](CQuorvelApp &app) {
        std::printf("switches delay=%d debug=%d hide=%d\n", app.m_nStartDelay, app.m_bDebug ? 1 : 0,
                    app.m_nCmdShow == ShowCommand::Hide ? 1 : 0);
        // What Qt made of the command line.
        std::printf("qt platform=%s rtl=%d stylesheet=%d\n", qPrintable(QGuiApplication::platformName()),
                    QGuiApplication::isRightToLeft() ? 1 : 0, qApp->styleSheet().isEmpty() ? 0 : 1);
        auto logic = std::make_unique<CRecordingLogic>(IDD_QUORVEL_DIALOG);
        logic->m_echo = [](const std::string &line) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        };
        return logic;
    });
}
