#include "platform/FontDpi.h"
#include "platform/InstanceLock.h"
#include "platform/PrivateTemp.h"
#include "repair/app/QLicenseAgreement.h"
#include "repair/app/QWaitClass.h"
#include "repair/app/RepairHost.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/StartUp.h"
#include "repair/engine/PermissionsThread.h"
#include "repair/engine/RebuildThread.h"
#include "ui/ExitActions.h"

#include <QApplication>
#include <QTranslator>

using namespace mendora;

namespace {

// From the agreement to the end of the event loop and the exit actions that follow
// the window's close; the exit code.
int Run(QApplication& app)
{
    const Agreement agreement = FirstRunAgreement([] {
        QLicenseAgreement dialog;
        return UserAgreed(dialog);
    });
    if (agreement == Agreement::Declined)
        return 0;
    // At every start, the first one too: an application style sheet changes how
    // the menu bar is drawn, so without it the first start looked different.
    app.setStyleSheet(RepairToolTipStyle());
    RebuildThread rebuild;
    m_RebuildThread = &rebuild;
    PermissionsThread permissions;
    m_PermissionsThread = &permissions;
    OfferUnfinishedRestores(permissions.BackupRoot());
    const int code = [&app] {
        QWaitClass splash;
        splash.WatchHotPlug();
        splash.show();
        return app.exec();
    }();
    m_PermissionsThread = nullptr;
    m_RebuildThread = nullptr;
    RunExitActions();
    return code;
}

} // namespace

int main(int argc, char* argv[])
{
    // The forms are sized for their fonts at one point a pixel, as in the recovery program.
    UseDesignFontDpi();
    QApplication app(argc, argv);
    const InstanceLock instance(QStringLiteral("Mendora"));
    if (instance.OtherInstanceRuns())
        return 1;
    StoreStartUpPaths(QCoreApplication::applicationDirPath());
    // Captured tool output goes to the program's private work folder, never to a shared one.
    strDestinationPath = PrivateWorkDir() + QLatin1Char('/');

    // A translation that does not load is installed all the same: it translates nothing.
    const QString translations = TranslationFolderOf(QCoreApplication::applicationDirPath());
    QTranslator program;
    (void)program.load(QStringLiteral("Corvane_spanish"), translations);
    QCoreApplication::installTranslator(&program);
    QTranslator qt;
    (void)qt.load(QStringLiteral("qt_spanish"), translations);
    QCoreApplication::installTranslator(&qt);

    static const RepairHost host;
    SetHostProgram(&host);
    return Run(app);
}
