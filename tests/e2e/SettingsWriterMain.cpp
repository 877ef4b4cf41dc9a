// settings_writer PROGRAM-PATH: the real main window (window logic, Qt host,
// profile beside PROGRAM-PATH) with a user who never stops changing settings:
// it ticks and unticks "&Node" and types into "&Kommend:" and "&LoLo:", so
// the profile is written over and over until the process is killed.
#include "app/QuorvelDlg.h"
#include "gui/adapters/FixNodeAccess.h"
#include "gui/adapters/TraceChannelOutput.h"
#include "gui/qt/QtDialogHost.h"
#include "resources/ResourceIds.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

class NoServerFactory : public IPagingServerFactory
{
public:
    HRESULT Create(std::unique_ptr<IPagingServer> &server) override
    {
        server.reset();
        return REGDB_E_CLASSNOTREG;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: settings_writer PROGRAM-PATH\n");
        return 2;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    CFixNodeAccess node;
    CTraceChannelOutput trace;
    NoServerFactory servers;
    CQuorvelDlg dlg({node, trace, servers}, {.programPath = argv[1]});
    CQtDialogHost host(dlg);
    host.InitDialog();
    host.ShowWindow(ShowCommand::Show);

    auto *nodeBox = qobject_cast<QAbstractButton *>(host.Control(IDC_ADD_NODE));
    auto *comming = qobject_cast<QLineEdit *>(host.Control(IDC_TXT_COMMING));
    auto *loLo = qobject_cast<QLineEdit *>(host.Control(IDC_TXT_LOLO));
    if (nodeBox == nullptr || comming == nullptr || loLo == nullptr)
        return 1;
    int round = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        nodeBox->click();
        comming->setText(QStringLiteral("KOMMT %1 ").arg(round));
        loLo->setText(QStringLiteral(" LL %1").arg(round));
        if (round++ == 0) {
            std::printf("writing\n");
            std::fflush(stdout);
        }
    });
    user.start(0);
    return application.exec();
}
