#include "recovery/app/LinkOpener.h"

#include "platform/ConsoleUser.h"
#include "recovery/app/GlobalApp.h"

#include <QDesktopServices>

void OpenLink(const QUrl& url)
{
    const ConsoleUser user = FindConsoleUser();
    if (IsProcessUser(user))
        QDesktopServices::openUrl(url);
    else
        OpenUrlAsUser(user, url.toString(QUrl::FullyEncoded));
}

QUrl ResourceFileUrl(const QString& name)
{
    return QUrl::fromLocalFile(App().strResourcesPath + QLatin1Char('/') + name);
}

QUrl HelpPageUrl(const QString& page)
{
    return ResourceFileUrl(QStringLiteral("help/") + page);
}
