#include "ui/LinkOpener.h"

#include "platform/ConsoleUser.h"
#include "ui/HostProgram.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>

namespace {

bool HandToDesktop(const QUrl& url)
{
    if (url.isEmpty() || !url.isValid())
        return false;
    // The desktop opener reports a missing file only on its own terminal.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        return false;
    const ConsoleUser user = FindConsoleUser();
    if (IsProcessUser(user))
        return QDesktopServices::openUrl(url);
    return OpenUrlAsUser(user, url.toString(QUrl::FullyEncoded));
}

} // namespace

bool OpenLink(const QUrl& link)
{
    QUrl url = link;
    if (link.isRelative() && !link.isEmpty()) {
        url = HelpPageUrl(link.path());
        url.setFragment(link.fragment());
    }
    if (HandToDesktop(url))
        return true;
    const QString shown = url.isLocalFile() ? url.toLocalFile() : url.toString();
    Host().ShowMessage(2,
                       QCoreApplication::translate("LinkOpener", "This link could not be opened:") +
                           QLatin1Char(' ') + (shown.isEmpty() ? QCoreApplication::translate("LinkOpener", "(none set)")
                                                                : shown),
                       2);
    return false;
}

QUrl ResourceFileUrl(const QString& name)
{
    return QUrl::fromLocalFile(Host().ResourcesPath() + QLatin1Char('/') + name);
}

QUrl HelpPageUrl(const QString& page)
{
    return ResourceFileUrl(QStringLiteral("help/") + page);
}
