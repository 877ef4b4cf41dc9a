// Saves pictures of the two windows for checking the layout by eye: the main
// window filled as after a start on a node, the queue dialog with its own
// logic as it opens. quorvel_qt_screenshot <directory>.
#include "app/QueueDlg.h"
#include "gui/qt/QtApplication.h"
#include "gui/qt/QtDialogHost.h"
#include "resources/ResourceIds.h"
#include "tests/qt/RecordingLogic.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>

namespace {

void FillMainWindow(IDialogHost &host)
{
    host.SetControlText(IDC_QUEUE_NAME, "AlarmUserQueue1");
    host.SetControlText(IDC_STATUS, "iFIX 7.0 gefunden");
    for (int id : {IDC_USE_PRIORITY, IDC_SIGN_FIX_TO_NORV, IDC_SIGN_NORV_TO_FIX, IDC_ADD_NODE, IDC_ADD_TAG,
                   IDC_SIGN_MODE_ACK})
        host.SetCheck(id, 1);
    host.SetControlText(IDC_TXT_COMMING, "Alarm:");
    host.SetControlText(IDC_TXT_GOING, "Gehend:");
    host.SetControlText(IDC_TXT_HIHI, "Sehr hoch");
    host.SetCurSel(IDC_CONDITION_TYPE, 3);
    host.SetControlText(IDC_CONDITION_TEXT, "Schicht A");
}

bool Save(QWidget &window, const QString &path)
{
    // grab() paints the widget into a pixmap itself, and save() takes the image format from the
    // file suffix.
    const bool saved = window.grab().save(path);
    std::printf("%s %s (%dx%d)\n", saved ? "saved" : "could not save", qPrintable(path), window.width(),
                window.height());
    return saved;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come before
    // it.
    ChooseOffscreenWithoutDisplay();
    QApplication application(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The directory is not created here: if it is missing, saving fails and the exit code is 1.
    const QDir directory(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());

    CRecordingLogic mainLogic(IDD_QUORVEL_DIALOG);
    // Locals are destroyed in reverse order, so each host goes before the logic it was given, and
    // the queue dialog before the main window.
    CQtDialogHost mainWindow(mainLogic);
    mainWindow.InitDialog();
    FillMainWindow(mainWindow);
    mainWindow.show();
    bool ok = Save(mainWindow, directory.filePath(QStringLiteral("window.png")));

    CQueueDlg queueLogic;
    queueLogic.m_strQueue = "AlarmUserQueue1";
    CQtDialogHost queueDialog(queueLogic, &mainWindow);
    queueDialog.InitDialog();
    queueDialog.show();
    // Save stands left of && so that the second picture is written even when the first failed; the
    // exit code is 0 only if both were saved.
    ok = Save(queueDialog, directory.filePath(QStringLiteral("queue-dialog.png"))) && ok;
    return ok ? 0 : 1;
}
