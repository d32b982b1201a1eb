/*
 * Adapts GlobalApp to the HostProgram interface; the adapter holds no state, so the one constant
 * instance that UseGlobalAppHost installs can serve all window parts.
 */
#include "recovery/gui/app/GlobalAppHost.h"

#include "recovery/engine/app/GlobalApp.h"

#include <QCoreApplication>

QColor GlobalAppHost::TitleTextColour() const
{
    const qint32* rgb = App().titleTextColor;
    return QColor(rgb[0], rgb[1], rgb[2]);
}

QString GlobalAppHost::ProductTitle() const
{
    return App().strProductTitle;
}

QString GlobalAppHost::WindowTitle() const
{
    return QCoreApplication::translate("GlobalApp", "Corvane Bramkin Mac Data Recovery");
}

QString GlobalAppHost::ResourcesPath() const
{
    return App().strResourcesPath;
}

void GlobalAppHost::ShowMessage(int type, const QString& text, int lineCount) const
{
    App().ShowMessage(type, text, lineCount);
}

bool GlobalAppHost::OwnBootMedia() const
{
    return App().bOwnBootMedia != 0;
}

QString GlobalAppHost::LauncherToReopen() const
{
    // The stored launcher name counts only while the flag is set; otherwise the answer is empty.
    const GlobalApp& app = App();
    return app.bKeswoldForLauncher ? app.strKeswoldLauncherName : QString();
}

void UseGlobalAppHost()
{
    // Static, because only its address is handed over and must stay valid after this function
    // returns.
    static const GlobalAppHost host;
    SetHostProgram(&host);
}
