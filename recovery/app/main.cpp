#include "recovery/app/DesignFonts.h"
#include "recovery/app/FirstRunAgreement.h"
#include "recovery/app/QWaitClass.h"
#include "recovery/app/StartUp.h"

#include "platform/FontDpi.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char* argv[])
{
    UseDesignFontDpi();
    QApplication app(argc, argv);
    MapDesignFonts();
    HostByteOrderProbe();
    StoreStartUpState(QCoreApplication::applicationDirPath(), QStringLiteral("/"));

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
