#include "recovery/gui/app/DesignFonts.h"
#include "recovery/gui/app/FirstRunAgreement.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/GlobalAppHost.h"
#include "recovery/gui/app/QWaitClass.h"
#include "recovery/engine/app/StartUp.h"
#include "recovery/engine/filesystems/FileSystemTable.h"

#include "platform/FontDpi.h"
#include "ui/ExitActions.h"

#include <QApplication>
#include <QTranslator>

namespace {

// From the start-up state to the end of the event loop; the exit code.
int Run(QApplication& app)
{
    // A translation that does not load is installed all the same: it
    // translates nothing and the texts stay as written.
    const TranslationNames names = LanguageTranslations();
    QTranslator qtTranslator;
    if (!names.qt.isEmpty()) {
        (void)qtTranslator.load(names.qt, TranslationFolder());
        QCoreApplication::installTranslator(&qtTranslator);
    }
    QTranslator programTranslator;
    (void)programTranslator.load(names.program, TranslationFolder());
    QCoreApplication::installTranslator(&programTranslator);

    if (!FirstRunAgreement())
        return 0;

    QWaitClass splash;
    splash.raise();
    splash.show();
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    UseDesignFontDpi();
    QApplication app(argc, argv);
    MapDesignFonts();
    HostByteOrderProbe();
    StoreStartUpState(QCoreApplication::applicationDirPath(), QStringLiteral("/"));
    UseGlobalAppHost();

    const int code = Run(app);
    // Every way out of the program ends here, the declined agreement too.
    FileSystems::DeleteScanners();
    RunExitActions();
    return code;
}
